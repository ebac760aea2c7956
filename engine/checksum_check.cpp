/*
 * Loads a checksum manifest from disk into a ChecksumCheck whose entries are relative to the
 * manifest's folder, and recognises common manifest file names and suffixes.
 */
#include "checksum_check.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_services.h"

namespace vellum {

ManifestLoad LoadManifest(const std::string& path) {
    ManifestLoad load;
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    const std::u8string name = file.filename().u8string();
    const std::u8string folder = file.parent_path().u8string();
    load.name.assign(name.begin(), name.end());
    std::string text;
    {
        // The file is opened at its end so tellg gives its size, then read whole. A failed open or
        // a short read gives only the error and no check.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (in) {
            text.resize(static_cast<std::size_t>(in.tellg()));
            in.seekg(0);
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
        }
        if (!in) {
            load.error = "cannot read \"" + path + "\"";
            return load;
        }
    }
    Manifest manifest = ParseManifest(text, load.name);
    // Swapping with an empty string frees the file's text before the index is built.
    std::string().swap(text);
    load.bad_lines = manifest.bad_lines;
    // The bad line numbers stay in load even when no entry is usable.
    if (manifest.entries.empty()) {
        load.error = "no properly formatted checksum line in \"" + path + "\"";
        return load;
    }
    ManifestIndex index(PlatformFileServices().Separator());
    index.Add(std::string(folder.begin(), folder.end()), std::move(manifest));
    load.check = std::make_shared<ChecksumCheck>(path, load.name, std::move(index));
    return load;
}

bool IsManifestName(const std::string& name) {
    for (const char* known :
         {"md5sum.txt", "MD5SUMS", "SHA1SUMS", "SHA256SUMS", "sha256sum.txt", "SHA512SUMS"}) {
        if (name == known) return true;
    }
    for (const char* suffix : {".md5", ".sha1", ".sha256", ".sha512"}) {
        const std::string s(suffix);
        // A bare suffix such as ".md5" does not count, since the name must be longer than the
        // suffix.
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace vellum
