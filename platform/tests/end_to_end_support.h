// What the end-to-end tests that drive a real terminal (tmux) or window (Xvfb) share: shell
// quoting, running a shell command for its output, finding a program, and waiting for a state.
#pragma once

#include <chrono>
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

}  // namespace end_to_end
