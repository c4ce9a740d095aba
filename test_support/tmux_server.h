// A tmux server of the test's own, for tests that drive a program in a real terminal.
#pragma once

#include <string>

namespace test_support {

// A tmux server on the socket named, ended (with every pane) when let go or stopped.
class tmux_server {
  public:
    // `options` go before the socket, e.g. "-u -f /dev/null".
    explicit tmux_server(const std::string& socket, const std::string& options = "");
    ~tmux_server();
    tmux_server(const tmux_server&) = delete;
    tmux_server& operator=(const tmux_server&) = delete;

    // "tmux <options> -L <socket>": the start of every command line to this server.
    const std::string& command() const { return command_; }
    void stop() const;

  private:
    std::string command_;
};

}  // namespace test_support
