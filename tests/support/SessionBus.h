#pragma once

namespace orvo::test {

// Gives this process a session bus of its own, as a desktop session has one:
// starts a private dbus-daemon (nothing is activated on it) and points
// DBUS_SESSION_BUS_ADDRESS at it, so that applications the test registers
// export their objects and own their names there, never on the user's bus.
// The daemon lives as long as the process (GLib's shared connection ends the
// process when its bus goes away). Call before anything in the process
// connects to the session bus; later calls do nothing. Returns whether the
// process has the private bus.
bool usePrivateSessionBus();

}  // namespace orvo::test
