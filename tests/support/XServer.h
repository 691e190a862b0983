#pragma once

#include <optional>
#include <string>

namespace orvo::test {

// Starts an X server (Xvfb, 1440x900 at 24 bits) on a number of its own and
// waits until it takes clients. The server ends with the process that
// started it. Returns its display name (":N"), or nothing when no server
// could be started.
std::optional<std::string> startXServer();

}  // namespace orvo::test
