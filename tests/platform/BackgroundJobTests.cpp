#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/BackgroundJob.h"
#include "support/Limits.h"

using namespace std::chrono_literals;

namespace orvo {
namespace {

TEST(BackgroundJobTests, WorksOffTheMainThreadAndDeliversOnIt) {
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::thread::id deliveryThread;
    std::optional<std::string> delivered;

    auto job = BackgroundJob::run<std::string>(
        [&workThread](const Cancellable&) {
            workThread = std::this_thread::get_id();
            return std::string("read 3 files");
        },
        [&](std::string result) {
            deliveryThread = std::this_thread::get_id();
            delivered = std::move(result);
        });
    EXPECT_TRUE(job.isRunning());

    ASSERT_TRUE(runMainLoopUntil([&] { return delivered.has_value(); }, test::patience));
    EXPECT_EQ(*delivered, "read 3 files");
    EXPECT_NE(workThread, mainThread);
    EXPECT_EQ(deliveryThread, mainThread);
    EXPECT_FALSE(job.isRunning());
}

// Cancelling reaches the work through its token, and the result it still
// returns is dropped: a view gone or a new request made never sees it.
TEST(BackgroundJobTests, CancelledWorkStopsAndDeliversNothing) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> returned{false};
    bool delivered = false;
    // Held by the completion only: it lets go once it has run.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> given = held;

    auto job = BackgroundJob::run<int>(
        [&](const Cancellable& cancellable) {
            started = true;
            const auto giveUp = std::chrono::steady_clock::now() + test::patience;
            while (!cancellable.isCancelled() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
            sawCancel = cancellable.isCancelled();
            returned = true;
            return 7;
        },
        [&delivered, held](int) {
            (void)held;
            delivered = true;
        });
    held.reset();

    ASSERT_TRUE(runMainLoopUntil([&] { return started.load(); }, test::patience));
    job.cancel();
    EXPECT_FALSE(job.isRunning());
    ASSERT_TRUE(runMainLoopUntil([&] { return returned.load(); }, test::patience));
    EXPECT_TRUE(sawCancel);
    ASSERT_TRUE(runMainLoopUntil([&] { return given.expired(); }, test::patience))
        << "the completion never ran";
    EXPECT_FALSE(delivered);
}

TEST(BackgroundJobTests, DestroyingTheHandleDropsTheResult) {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    auto delivered = std::make_shared<bool>(false);
    {
        auto job = BackgroundJob::run<int>(
            [&](const Cancellable&) {
                started = true;
                // Finishes its step regardless of the token, as work between
                // two checks does.
                while (!release)
                    std::this_thread::sleep_for(1ms);
                returned = true;
                return 1;
            },
            [delivered](int) { *delivered = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return started.load(); }, test::patience));
    }
    release = true;
    ASSERT_TRUE(runMainLoopUntil([&] { return returned.load(); }, test::patience));
    // The completion has run once it has let go of what it was given.
    ASSERT_TRUE(runMainLoopUntil([&] { return delivered.use_count() == 1; }, test::patience))
        << "the completion never ran";
    EXPECT_FALSE(*delivered);
}

// Work cancelled before a worker picked it up does not run at all.
TEST(BackgroundJobTests, WorkCancelledBeforeItStartsNeverRuns) {
    std::atomic<int> runs{0};
    // Held by the completions only: every job has ended once all let go.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> given = held;
    {
        std::vector<BackgroundJob> jobs;
        for (int i = 0; i < 64; ++i)
            jobs.push_back(BackgroundJob::run<int>(
                [&runs](const Cancellable&) {
                    ++runs;
                    std::this_thread::sleep_for(5ms);
                    return 0;
                },
                [held](int) { (void)held; }));
        held.reset();
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return given.expired(); }, test::patience)) << "the jobs never all ended";
    // The pool runs a handful at once; the rest were cancelled while queued.
    EXPECT_LT(runs.load(), 64);
}

TEST(BackgroundJobTests, ManyJobsEachDeliverTheirOwnResult) {
    std::vector<BackgroundJob> jobs;
    std::vector<int> results(24, -1);
    int count = 0;
    for (int i = 0; i < 24; ++i)
        jobs.push_back(BackgroundJob::run<int>([i](const Cancellable&) { return i * i; },
                                               [&results, &count, i](int square) {
                                                   results[i] = square;
                                                   ++count;
                                               }));
    ASSERT_TRUE(runMainLoopUntil([&] { return count == 24; }, test::patience));
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(results[i], i * i);
}

}  // namespace
}  // namespace orvo
