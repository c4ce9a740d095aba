// Waiting in tests for a state that can be observed (a screen, a file, a process's end) rather
// than for a fixed time.
#pragma once

#include <chrono>
#include <functional>

namespace test_support {

// How long a test waits for a state before it gives up: only there to end a hung program's test,
// so long enough for a sanitizer build on a loaded machine with two cores running eight tests.
inline constexpr std::chrono::milliseconds hang_limit{120000};

// Calls `reached` every `interval` until it holds or `limit` has passed (the limit only bounds a
// hang); true when it held.
bool wait_until(const std::function<bool()>& reached, std::chrono::milliseconds limit = hang_limit,
                std::chrono::milliseconds interval = std::chrono::milliseconds(20));

}  // namespace test_support
