// hash_pool_bench: what a small file costs the reading thread when its digest is made there, at
// its end (HashPool::End), against handing it to the pool's threads and taking its verdict back
// in order (EndLater, Ready, Collect), as the checksum stage does. The files' bytes come from
// memory (copied into the pool's space in 4 KiB requests, as a read from the cache would), so
// that what is measured is the hashing and the hand-overs, not a medium.
//
//   hash_pool_bench [--benchmark_...]
//
// Per file size: Inline/SIZE and Pooled/SIZE, MD5. "CPU" is the reading thread's own time (the
// pool's threads are not in it): what the choice costs the one thread every file passes through.
// Time is wall-clock per file, with the pool's threads working beside it.

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <string>

#include "checksums/hash_pool.h"
#include "platform/read_buffers.h"

namespace {

using vellum::DigestAlgorithm;
using vellum::HashPool;

void ReadFile(HashPool& pool, const std::string& content) {
    pool.Begin({DigestAlgorithm::Md5});
    std::size_t at = 0;
    std::uint32_t n = 0;
    do {
        std::byte* space = pool.Acquire(vellum::kSmallBufferSize);
        n = static_cast<std::uint32_t>(
            std::min<std::size_t>(vellum::kSmallBufferSize, content.size() - at));
        std::memcpy(space, content.data() + at, n);
        at += n;
        pool.Submit(n);
    } while (n == vellum::kSmallBufferSize);
}

void Inline(benchmark::State& state) {
    const std::string content(static_cast<std::size_t>(state.range(0)), 'x');
    const int threads = HashPool::DefaultThreads();
    HashPool pool(std::size_t{1} << 20, threads + 2, threads);
    for (auto _ : state) {
        ReadFile(pool, content);
        benchmark::DoNotOptimize(pool.End());
    }
    state.SetItemsProcessed(state.iterations());
}

void Pooled(benchmark::State& state) {
    const std::string content(static_cast<std::size_t>(state.range(0)), 'x');
    const int threads = HashPool::DefaultThreads();
    HashPool pool(std::size_t{1} << 20, threads + 2, threads);
    std::deque<HashPool::Ticket> held;
    for (auto _ : state) {
        ReadFile(pool, content);
        held.push_back(pool.EndLater());
        while (!held.empty() && (held.size() > 4096 || pool.Ready(held.front()))) {
            benchmark::DoNotOptimize(pool.Collect(held.front()));
            held.pop_front();
        }
    }
    while (!held.empty()) {
        benchmark::DoNotOptimize(pool.Collect(held.front()));
        held.pop_front();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Inline)->Arg(0)->Arg(8)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536)->UseRealTime();
BENCHMARK(Pooled)->Arg(0)->Arg(8)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
