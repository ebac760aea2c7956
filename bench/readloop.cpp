// readloop: the bare read loop vellum-cli is measured against, its lower bound.
//
//   readloop BUFSIZE PATH...
//
// Walks every PATH (a file is read, a folder is listed with readdir and walked recursively, links
// to folders met inside a folder are not followed), opens each regular file read-only, reads it
// to the end in requests of BUFSIZE bytes into a 4096-aligned buffer and closes it. Nothing else:
// no counting, no report, no threads. Exit status 1 if anything could not be opened or read.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char* g_buffer = nullptr;
std::size_t g_size = 0;
bool g_failed = false;

void Fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "readloop: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    g_failed = true;
}

void ReadFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open", path);
    for (;;) {
        const ssize_t r = read(fd, g_buffer, g_size);
        if (r > 0) continue;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) Fail("cannot read", path);
        break;
    }
    close(fd);
}

void Walk(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return Fail("cannot list", folder);
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    while (const dirent* d = readdir(dir)) {
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // Links are read when they lead to a file, never walked when they lead to a folder.
            struct stat st {};
            const int flags = type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
            if (fstatat(dirfd(dir), name, &st, flags) != 0) continue;
            if (S_ISREG(st.st_mode)) {
                type = DT_REG;
            } else if (S_ISDIR(st.st_mode) && type == DT_UNKNOWN) {
                type = DT_DIR;
            } else {
                continue;
            }
        }
        if (type == DT_REG) {
            ReadFile(prefix + name);
        } else if (type == DT_DIR) {
            Walk(prefix + name);
        }
    }
    closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: readloop BUFSIZE PATH...\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long size = std::strtoul(argv[1], &end, 10);
    if (*end != 0 || size == 0 || size % 4096 != 0 || size > (1ul << 30)) {
        std::fprintf(stderr, "readloop: BUFSIZE must be a positive multiple of 4096\n");
        return 2;
    }
    g_size = size;
    g_buffer = static_cast<char*>(std::aligned_alloc(4096, g_size));
    if (g_buffer == nullptr) {
        std::fprintf(stderr, "readloop: out of memory\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            Fail("cannot stat", path);
        } else if (S_ISDIR(st.st_mode)) {
            Walk(path);
        } else if (S_ISREG(st.st_mode)) {
            ReadFile(path);
        }
    }
    std::free(g_buffer);
    return g_failed ? 1 : 0;
}
