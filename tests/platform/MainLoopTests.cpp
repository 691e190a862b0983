/*
 * Checks three helpers for event-driven code: timers on the main loop, a value that announces its
 * changes, and a bus that passes named notes to observers. Timers need the loop to be pumped,
 * while the other two deliver before the call returns.
 */
#include <gtest/gtest.h>

#include "platform/MainLoop.h"
#include "platform/NotificationBus.h"
#include "platform/Published.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

TEST(Timer, FiresOnceAndNotAfterCancelOrDestruction) {
    int once = 0, cancelled = 0, destroyed = 0, repeated = 0;
    Timer a = Timer::after(5ms, [&] { ++once; });
    Timer b = Timer::after(5ms, [&] { ++cancelled; });
    b.cancel();
    {
        Timer c = Timer::after(5ms, [&] { ++destroyed; });
    }
    // Declared empty first, so that the callback can capture d and cancel it from inside its own
    // third call.
    Timer d;
    d = Timer::every(2ms, [&] {
        if (++repeated == 3)
            d.cancel();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return once == 1 && repeated == 3; }, test::patience))
        << "the timers did not fire: once " << once << ", repeated " << repeated;
    // A later timer marks the moment by which the cancelled ones were due.
    bool later = false;
    Timer mark = Timer::after(20ms, [&] { later = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return later; }, test::patience)) << "a 20 ms timer never fired";
    EXPECT_EQ(once, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(repeated, 3);
    EXPECT_FALSE(a.isActive());
}

TEST(Published, ObserverReadsTheNewValue) {
    Published<int> field(1);
    std::vector<int> seen;
    // Connecting does not report the initial 1. Setting 2 does, updating to the same 2 returns
    // false and stays silent, and 3 is reported.
    field.signalChanged().connect([&] { seen.push_back(field.get()); });
    field.set(2);
    EXPECT_FALSE(field.update(2));
    EXPECT_TRUE(field.update(3));
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
}

namespace {
// Deriving from sigc::trackable lets sigc::mem_fun slots disconnect themselves when the receiver
// is destroyed.
struct Receiver : sigc::trackable {
    int count = 0;
    void receive() { ++count; }
};
}  // namespace

TEST(NotificationBus, ReceiversAreHeldWeakly) {
    auto& bus = NotificationBus::shared();
    auto alive = std::make_unique<Receiver>();
    auto dying = std::make_unique<Receiver>();
    bus.observe("TestNote", sigc::mem_fun(*alive, &Receiver::receive));
    bus.observe("TestNote", sigc::mem_fun(*dying, &Receiver::receive));
    bus.post("TestNote");
    dying.reset();
    bus.post("TestNote");  // must not reach the destroyed receiver
    bus.post("OtherNote");
    // Two posts of TestNote reached it; OtherNote did not count.
    EXPECT_EQ(alive->count, 2);
}
