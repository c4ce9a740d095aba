// The wait for an observable state.
#include "test_support/wait_until.h"

#include <thread>

namespace test_support {

// Polls against a steady-clock deadline, looking before the first sleep and once more after the
// deadline, so a state reached during the last sleep still counts.
bool wait_until(const std::function<bool()>& reached, std::chrono::milliseconds limit,
                std::chrono::milliseconds interval) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!reached()) {
        if (std::chrono::steady_clock::now() > until) return reached();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace test_support
