#include "handoff/handoff_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

namespace vellum {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct SpinCase {
    const char* name;
    HandoffQueue::Spin spin;
    bool event_loop;  // the server leaves Serve between rounds and is woken through SetWake
};

void PrintTo(const SpinCase& c, std::ostream* os) {
    *os << c.name;
}

class HandoffQueueTest : public ::testing::TestWithParam<SpinCase> {};

// Two job threads hand off work and post more, with pauses of every length around the spins;
// each hand-off must have run, on the serving thread, before RunAndWait returns, and each job's
// work must run in the order it was queued. A lost wake-up shows as a hang, which the deadline
// turns into a failure.
TEST_P(HandoffQueueTest, EveryHandOffRunsOnTheServerInOrderBeforeItsJobGoesOn) {
    const SpinCase& c = GetParam();
    HandoffQueue queue(c.spin);
    std::atomic<bool> woken{false};
    if (c.event_loop) queue.SetWake([&] { woken.store(true); });

    constexpr int kJobs = 2;
    constexpr int kRounds = 400;
    const std::thread::id server = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kJobs);  // written by the server only
    std::atomic<int> finished{0};
    std::atomic<bool> wrong_thread{false};
    std::atomic<bool> returned_early{false};

    std::vector<std::thread> jobs;
    for (int j = 0; j < kJobs; ++j) {
        jobs.emplace_back([&, j] {
            for (int i = 0; i < kRounds; ++i) {
                // Gaps from none to beyond the spins, so that every path of both sides is taken.
                const auto gap =
                    std::chrono::microseconds((i * 37 + j * 11) % 7 == 0 ? 300 : (i % 5) * 15);
                // Half of the hand-offs are announced, some long before they come (the server
                // then has to fall asleep again and still be woken by the hand-off itself).
                if (i % 2 == 1) queue.Expect();
                const auto until = Clock::now() + gap;
                while (Clock::now() < until) {
                }
                bool ran = false;
                if (i % 3 == 0) {
                    queue.Post([&, j, i] { seen[j].push_back(-i); });
                }
                queue.RunAndWait([&, j, i] {
                    if (std::this_thread::get_id() != server) wrong_thread.store(true);
                    seen[j].push_back(i);
                    ran = true;
                });
                if (!ran) returned_early.store(true);
            }
            queue.Post([&] { finished.fetch_add(1); });
        });
    }

    const auto deadline = Clock::now() + 60s;
    while (finished.load() < kJobs && Clock::now() < deadline) {
        if (c.event_loop) {
            // Like the Qt front end: serve a short round when woken, else do other things.
            if (woken.exchange(false)) queue.Serve(Clock::now() + 200us);
            std::this_thread::sleep_for(20us);
        } else {
            queue.Serve(Clock::now() + 5ms);
        }
    }
    const bool all_finished = finished.load() == kJobs;
    if (!all_finished) {
        // Let the stuck jobs go so that the threads can be joined.
        while (finished.load() < kJobs) queue.Serve(Clock::now() + 1ms);
    }
    for (std::thread& t : jobs) t.join();

    ASSERT_TRUE(all_finished) << "a hand-off was never served";
    EXPECT_FALSE(wrong_thread.load());
    EXPECT_FALSE(returned_early.load());
    for (int j = 0; j < kJobs; ++j) {
        std::vector<int> expected;
        for (int i = 0; i < kRounds; ++i) {
            if (i % 3 == 0) expected.push_back(-i);
            expected.push_back(i);
        }
        EXPECT_EQ(seen[j], expected) << "job " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spins, HandoffQueueTest,
    ::testing::Values(SpinCase{"sleeping", {}, false}, SpinCase{"spinning", {50us, 50us}, false},
                      SpinCase{"long_spins", {2ms, 2ms}, false},
                      SpinCase{"event_loop_sleeping", {}, true},
                      SpinCase{"event_loop_spinning", {50us, 50us}, true},
                      SpinCase{"woken_ahead", {0us, 0us, 60us}, false},
                      SpinCase{"spinning_woken_ahead", {50us, 20us, 60us}, false},
                      SpinCase{"event_loop_woken_ahead", {50us, 20us, 60us}, true}),
    [](const ::testing::TestParamInfo<SpinCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellum
