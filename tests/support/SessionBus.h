#pragma once

#include <gtest/gtest.h>

namespace orvo::test {

// Gives this process a session bus of its own, as a desktop session has one
// (prepareEnvironment() does it for every test process):
// starts a private dbus-daemon (nothing is activated on it) and points
// DBUS_SESSION_BUS_ADDRESS at it, so that applications the test registers
// export their objects and own their names there, never on the user's bus.
// The daemon lives as long as the process (GLib's shared connection ends the
// process when its bus goes away). Call before anything in the process
// connects to the session bus; later calls do nothing. Returns whether the
// process has the private bus.
bool usePrivateSessionBus();

// Starts the private bus before the first case of the program, whichever
// case comes first: GLib keeps the first session bus any case connects to
// for the whole process, so a case that registered an application earlier
// would leave the process on another bus than its children. A program whose
// cases need the private bus registers one at its start:
//   const auto* const bus = testing::AddGlobalTestEnvironment(new test::PrivateSessionBus);
class PrivateSessionBus : public testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(usePrivateSessionBus()); }
};

}  // namespace orvo::test
