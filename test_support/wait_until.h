// Waiting in tests for a state that can be observed (a screen, a file, a process's end) rather
// than for a fixed time.
#pragma once

#include <chrono>
#include <functional>

namespace test_support {

// Calls `reached` every `interval` until it holds or `limit` has passed (the limit only bounds a
// hang); true when it held.
bool wait_until(const std::function<bool()>& reached,
                std::chrono::milliseconds limit = std::chrono::milliseconds(30000),
                std::chrono::milliseconds interval = std::chrono::milliseconds(20));

}  // namespace test_support
