#pragma once

#include <chrono>

namespace orvo::test {

// How long a test waits for an event before it gives up: a window to show,
// a web process to start and answer, a spring to come to rest, a loopback
// server to answer. A wait ends as soon as its event comes, so the limit
// costs a passing test nothing; it is long because a machine kept busy by
// other work makes each of these many times slower than on a quiet one, and
// only a wait that reaches it says the event did not come.
inline constexpr std::chrono::seconds patience{90};

}  // namespace orvo::test
