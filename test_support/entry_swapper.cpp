// The swapping thread.
#include "test_support/entry_swapper.h"

#include <fcntl.h>
#include <stdio.h>

namespace test_support {

entry_swapper::entry_swapper(std::filesystem::path first, std::filesystem::path second)
    : first_(std::move(first)), second_(std::move(second)), thread_([this] { run(); }) {}

entry_swapper::~entry_swapper() {
    stop_ = true;
    thread_.join();
    if (swaps_ % 2 != 0) {
        ::renameat2(AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), RENAME_EXCHANGE);
    }
}

void entry_swapper::run() {
    while (!stop_) {
        if (::renameat2(AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), RENAME_EXCHANGE) ==
            0) {
            ++swaps_;
        }
    }
}

}  // namespace test_support
