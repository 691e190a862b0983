#pragma once

#include <sys/types.h>

#include <string>

#include <gio/gio.h>

namespace orvo::test {

// A private accessibility bus with at-spi2-core's registry on it, as a
// desktop session has one, for GTK's AT-SPI backend to talk to instead of
// the desktop's, and a client connection to it. Both processes end with the
// bus's owner.
class AccessibilityBus {
  public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Starts the bus and the registry and waits until the registry is on
    // the bus. Returns whether it is.
    bool start();
    // The address GTK finds the bus by (AT_SPI_BUS_ADDRESS).
    const std::string& address() const { return address_; }
    GDBusConnection* client() const { return client_; }

  private:
    bool registryRuns();

    std::string dir_;
    std::string address_;
    pid_t daemon_ = -1;
    pid_t registry_ = -1;
    GDBusConnection* client_ = nullptr;
};

}  // namespace orvo::test
