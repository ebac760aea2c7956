// help-sample: a program whose --help shows, written by the same CLI11 as vellum-cli's, each kind
// of option value the bash completion tells apart. The completion test reads it for the kinds
// vellum-cli itself has no option of.

#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    CLI::App app{"Options of every kind the completion knows.", "help-sample"};
    std::string json;
    std::string sums;
    std::string folder;
    std::string algorithm;
    int hash = 0;
    double slow = 1.5;
    int map_time = 0;
    bool only_failed = false;
    std::vector<std::string> paths;
    CLI::Option* json_option = app.add_option("--json", json, "A file to write");
    app.add_option("--sums", sums, "A file that must exist")->check(CLI::ExistingFile);
    app.add_flag("--only-failed", only_failed, "A flag that needs another option")
        ->needs(json_option);
    app.add_option("--copy-to", folder, "A folder")->check(CLI::ExistingDirectory);
    app.add_option("--sums-algorithm", algorithm, "One of a list")
        ->check(CLI::IsMember({"md5", "sha256"}));
    app.add_option("--hash", hash, "One of a list of names for numbers")
        ->transform(CLI::CheckedTransformer(std::map<std::string, int>{{"md5", 0}, {"sha1", 1}}));
    app.add_option("--slow", slow, "A number with a default")->capture_default_str();
    app.add_option("-t,--map-time", map_time, "A whole number, with a short name too");
    app.add_option("PATH", paths, "Files and folders");
    CLI11_PARSE(app, argc, argv);
    return 0;
}
