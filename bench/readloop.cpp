// readloop: the bare read loop vellum-cli is measured against, its lower bound.
//
//   readloop [--bookkeeping] BUFSIZE PATH...
//
// Walks every PATH (a file is read, a folder is listed with readdir and walked recursively, links
// to folders met inside a folder are not followed), opens each regular file read-only, reads it
// to the end in requests of BUFSIZE bytes into a 4096-aligned buffer and closes it. Nothing else:
// no counting, no report, no threads. Exit status 1 if anything could not be opened or read.
//
// --bookkeeping adds what a reading job must do beside each request, and nothing else: the file's
// size from fstat, and per request two reads of the coarse clock (the request in progress for a
// stall display, the file's slowest request), the position and running total published with
// relaxed atomic stores, and a poll of a stop flag. The floor of a job's read loop.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

char* g_buffer = nullptr;
std::size_t g_size = 0;
bool g_failed = false;
bool g_bookkeeping = false;

void Fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "readloop: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    g_failed = true;
}

// What a job publishes for a display thread; nobody reads it here.
std::atomic<std::int64_t> g_file_pos{0};
std::atomic<std::int64_t> g_total{0};
std::atomic<std::int64_t> g_request_at{0};
std::atomic<std::int64_t> g_request_started{0};
std::atomic<bool> g_stop{false};
double g_slowest = 0;

std::int64_t CoarseNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec + 1;
}

void ReadFileKeepingBooks(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return Fail("cannot stat", path);
    std::int64_t pos = 0;
    for (;;) {
        const std::int64_t started = CoarseNs();
        g_request_at.store(pos, std::memory_order_relaxed);
        g_request_started.store(started, std::memory_order_relaxed);
        const ssize_t r = read(fd, g_buffer, g_size);
        g_request_started.store(0, std::memory_order_relaxed);
        const double seconds = static_cast<double>(CoarseNs() - started) / 1e9;
        if (seconds > g_slowest) g_slowest = seconds;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) Fail("cannot read", path);
        if (r <= 0) break;
        pos += r;
        g_total.store(g_total.load(std::memory_order_relaxed) + r, std::memory_order_relaxed);
        g_file_pos.store(pos, std::memory_order_relaxed);
        if (g_stop.load(std::memory_order_relaxed)) break;
    }
}

void ReadFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open", path);
    if (g_bookkeeping) {
        ReadFileKeepingBooks(fd, path);
        close(fd);
        return;
    }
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
    if (argc > 1 && std::strcmp(argv[1], "--bookkeeping") == 0) {
        g_bookkeeping = true;
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: readloop [--bookkeeping] BUFSIZE PATH...\n");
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
