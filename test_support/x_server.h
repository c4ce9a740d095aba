// A private X server (Xvfb), for tests that drive a program's window.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace test_support {

// A private Xvfb (1024x768 unless another screen is named, 24 bits, no TCP) on a display number
// it picks itself, stopped when let go. With a frame buffer folder it keeps its screen there as
// an XWD file (-fbdir); its messages go to the log file when one is given.
class x_server {
  public:
    explicit x_server(const std::filesystem::path& frame_buffer_folder = {},
                      const std::filesystem::path& log = {},
                      const std::string& screen = "1024x768x24");
    ~x_server();
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    // ":N", or empty when no server could be started.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace test_support
