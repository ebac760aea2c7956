// What one synchronous hand-off to a serving thread costs, in wall time and in CPU time of the
// whole process, with and without the short spins the window uses. The job thread works for a
// while between hand-offs (as reading a file takes a while), then hands off a function that does
// nothing. The CPU counter is the floor any window pays per file for its synchronous
// notifications on this machine. BM_HandOffExpected wakes the server ahead of the hand-off, as the
// job does before the last read of a file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "handoff/handoff_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The job works for `work` between hand-offs; when lead is zero or more, it says Expect() that
// long before the hand-off.
void HandOff(benchmark::State& state, vellum::HandoffQueue::Spin spin,
             std::chrono::microseconds work, std::chrono::microseconds lead) {
    vellum::HandoffQueue queue(spin);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop.load()) queue.Serve(Clock::now() + std::chrono::milliseconds(1));
    });
    std::int64_t handoffs = 0;
    const double cpu_start = ProcessCpuSeconds();
    for (auto _ : state) {
        const auto until = Clock::now() + work;
        if (lead.count() >= 0) {
            while (Clock::now() < until - lead) {
            }
            queue.Expect();
        }
        while (Clock::now() < until) {
        }
        queue.RunAndWait([] {});
        ++handoffs;
    }
    const double cpu = ProcessCpuSeconds() - cpu_start;
    stop.store(true);
    server.join();
    // CPU beyond the job's own work, per hand-off.
    const double work_s = std::chrono::duration<double>(work).count();
    state.counters["cpu_extra_us"] = (cpu / static_cast<double>(handoffs) - work_s) * 1e6;
}

// range(0): microseconds of work between hand-offs; range(1): spin of each side, microseconds.
void BM_HandOff(benchmark::State& state) {
    const auto spin = std::chrono::microseconds(state.range(1));
    HandOff(state, {spin, spin}, std::chrono::microseconds(state.range(0)),
            std::chrono::microseconds(-1));
}
BENCHMARK(BM_HandOff)
    ->ArgNames({"work_us", "spin_us"})
    ->ArgsProduct({{0, 10, 60, 200}, {0, 50}})
    ->UseRealTime();

// The window's settings: the job watches 50 us, the server 60 us when told that a hand-off is
// near (and, for jobs that give no hints, after short gaps); range(1): how long before the
// hand-off the job says Expect(), microseconds.
void BM_HandOffExpected(benchmark::State& state) {
    using std::chrono::microseconds;
    HandOff(state, {microseconds(50), microseconds(60), microseconds(60)},
            microseconds(state.range(0)), microseconds(state.range(1)));
}
BENCHMARK(BM_HandOffExpected)
    ->ArgNames({"work_us", "lead_us"})
    ->ArgsProduct({{60}, {0, 5, 10, 20, 40}})
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
