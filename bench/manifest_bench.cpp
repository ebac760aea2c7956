// A checksum manifest's load, in parts: `manifest_bench MANIFEST [ROUNDS]` reads MANIFEST into
// memory once, then in each round times
//   - parse: the parser alone over the text (the entries counted, nothing kept),
//   - index: the parser feeding the index, as LoadManifest does, and the index finished,
//   - load: LoadManifest itself, reading the file (from the page cache) as a job does,
// and prints each one's median over ROUNDS (default 7) in seconds and lines a second, with the
// index's bytes beside its paths' per listing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "checksums/checksum_check.h"
#include "checksums/checksum_manifest.h"
#include "checksums/manifest_index.h"

namespace {

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: manifest_bench MANIFEST [ROUNDS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string folder =
        path.rfind('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));

    std::vector<double> parse, index, load;
    std::size_t lines = 0;
    double per_listing = 0;
    for (int round = 0; round < rounds; ++round) {
        parse.push_back(Seconds([&] {
            std::size_t count = 0;
            vellum::ManifestParser parser(name,
                                          [&](const vellum::ManifestParser::Line&) { ++count; });
            parser.Feed(text);
            parser.Finish();
            lines = count;
        }));
        index.push_back(Seconds([&] {
            vellum::ManifestIndex built('/');
            const int number = built.Begin();
            vellum::ManifestParser parser(name, [&](const vellum::ManifestParser::Line& line) {
                built.AddEntry(number, folder, line.name, line.algorithm, line.hex);
            });
            parser.Feed(text);
            parser.Finish();
            built.Finish();
            per_listing = static_cast<double>(built.bytes() - built.path_bytes()) /
                          static_cast<double>(built.listings().size());
        }));
        load.push_back(Seconds([&] {
            const vellum::ManifestLoad loaded = vellum::LoadManifest(path);
            if (!loaded.check) std::exit(1);
        }));
    }
    const auto row = [&](const char* what, const std::vector<double>& times) {
        const double t = Median(times);
        std::printf("%-6s %8.3f s %12.0f lines/s\n", what, t, static_cast<double>(lines) / t);
    };
    std::printf("%zu lines, %zu bytes, %d rounds, medians\n", lines, text.size(), rounds);
    row("parse", parse);
    row("index", index);
    row("load", load);
    std::printf("index: %.1f bytes a listing beside its path\n", per_listing);
    return 0;
}
