// What the end-to-end tests that drive a real terminal (tmux) or window (Xvfb) share: shell
// quoting, running a shell command for its output, finding a program, waiting for a state, a
// private tmux server and a private X server.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace end_to_end {

// The text as one single-quoted shell word, quotes inside it kept.
std::string shell_quoted(const std::string& text);
// Runs a shell command line and gives what it wrote on its standard output.
std::string command_output(const std::string& command);
// Whether the shell finds the program on PATH.
bool have_program(const std::string& name);
// Calls `reached` every `interval` until it holds or `limit` has passed (the limit only bounds a
// hang); true when it held.
bool wait_until(const std::function<bool()>& reached,
                std::chrono::milliseconds limit = std::chrono::milliseconds(30000),
                std::chrono::milliseconds interval = std::chrono::milliseconds(20));

// A tmux server of its own on the socket named, ended (with every pane) when let go or stopped.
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

// A private Xvfb (1024x768, 24 bits, no TCP) on a display number it picks itself, stopped when
// let go. With a frame buffer folder it keeps its screen there as an XWD file (-fbdir); its
// messages go to the log file when one is given.
class x_server {
  public:
    explicit x_server(const std::filesystem::path& frame_buffer_folder = {},
                      const std::filesystem::path& log = {});
    ~x_server();
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    // ":N", or empty when no server could be started.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace end_to_end
