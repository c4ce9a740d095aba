// The end-to-end tests' shell and waiting helpers.
#include "end_to_end_support.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace end_to_end {

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string command_output(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, count);
        ::pclose(pipe);
    }
    return output;
}

bool have_program(const std::string& name) {
    return std::system(("command -v " + shell_quoted(name) + " >/dev/null 2>&1").c_str()) == 0;
}

bool wait_until(const std::function<bool()>& reached, std::chrono::milliseconds limit,
                std::chrono::milliseconds interval) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!reached()) {
        if (std::chrono::steady_clock::now() > until) return reached();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace end_to_end
