#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WriteQueue.h"
#include "support/Limits.h"

namespace orvo {
namespace {

// What the writes of a test did, shared with them.
struct Written {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};

    void write(int n) {
        const int now = ++running;
        int most = mostAtOnce.load();
        while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
        }
        {
            std::lock_guard lock(mutex);
            order.push_back(n);
            threads.push_back(std::this_thread::get_id());
        }
        --running;
    }
};

// A write that holds the queue until the test opens the gate (or the test's
// patience runs out, so a failing test ends).
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();

    std::function<void()> write() {
        return [opened = opened] { opened.wait_for(test::patience); };
    }
};

std::vector<int> upTo(int count) {
    std::vector<int> all;
    for (int i = 0; i < count; ++i)
        all.push_back(i);
    return all;
}

TEST(WriteQueueTests, WritesOneAtATimeOffTheCallersThreadInTheOrderHandedIn) {
    WriteQueue queue;
    auto written = std::make_shared<Written>();
    for (int i = 0; i < 200; ++i)
        queue.add([written, i] { written->write(i); });
    queue.finish();
    EXPECT_EQ(written->order, upTo(200));
    EXPECT_EQ(written->mostAtOnce.load(), 1);
    for (const auto& thread : written->threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

// The caller goes on while a write waits for the disk; finish() is what
// waits, and only until what was handed in before it is done.
TEST(WriteQueueTests, TheCallerWaitsForNoWriteUntilItAsksToFinish) {
    WriteQueue queue;
    Gate gate;
    auto written = std::make_shared<Written>();
    queue.add(gate.write());
    queue.add([written] { written->write(1); });
    queue.add([written] { written->write(2); });
    {
        std::lock_guard lock(written->mutex);
        EXPECT_TRUE(written->order.empty()) << "a write overtook the one before it";
    }
    gate.open.set_value();
    queue.finish();
    std::lock_guard lock(written->mutex);
    EXPECT_EQ(written->order, (std::vector<int>{1, 2}));
}

// A queue that goes (the process exiting) writes everything it was handed first.
TEST(WriteQueueTests, AQueueThatGoesFinishesEveryWriteHandedIn) {
    auto written = std::make_shared<Written>();
    {
        WriteQueue queue;
        Gate gate;
        queue.add(gate.write());
        for (int i = 0; i < 50; ++i)
            queue.add([written, i] { written->write(i); });
        gate.open.set_value();
    }
    EXPECT_EQ(written->order, upTo(50));
}

}  // namespace
}  // namespace orvo
