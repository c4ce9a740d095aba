// Another process's doing, for tests of races with the file system: two entries of a folder
// (a folder and a link, say) exchanged with renameat2 RENAME_EXCHANGE again and again, on a
// thread of its own, for as long as the swapper lives.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace test_support {

class entry_swapper {
  public:
    entry_swapper(std::filesystem::path first, std::filesystem::path second);
    // Stops, and puts each entry back under its own name.
    ~entry_swapper();
    entry_swapper(const entry_swapper&) = delete;
    entry_swapper& operator=(const entry_swapper&) = delete;

  private:
    void run();

    std::filesystem::path first_;
    std::filesystem::path second_;
    std::atomic<bool> stop_{false};
    long swaps_ = 0;
    std::thread thread_;
};

}  // namespace test_support
