// The end-to-end tests' shell and waiting helpers and the private X server.
#include "platform/tests/end_to_end_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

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

tmux_server::tmux_server(const std::string& socket, const std::string& options)
    : command_("tmux " + (options.empty() ? "" : options + " ") + "-L " + socket) {}

tmux_server::~tmux_server() {
    stop();
}

void tmux_server::stop() const {
    command_output(command_ + " kill-server 2>/dev/null");
}

x_server::x_server(const std::filesystem::path& frame_buffer_folder,
                   const std::filesystem::path& log) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return;
    const std::string display_pipe = std::to_string(pipe_ends[1]);
    std::vector<std::string> arguments = {"Xvfb",     "-displayfd", display_pipe,
                                          "-noreset", "-nolisten",  "tcp",
                                          "-screen",  "0",          "1024x768x24"};
    if (!frame_buffer_folder.empty()) {
        arguments.push_back("-fbdir");
        arguments.push_back(frame_buffer_folder.string());
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::close(pipe_ends[0]);
        const int output = log.empty() ? ::open("/dev/null", O_WRONLY)
                                       : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(output, 1);
        ::dup2(output, 2);
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    if (pid_ < 0) {
        ::close(pipe_ends[0]);
        return;
    }
    // Xvfb writes the number of the display it took, and a newline, once it accepts clients.
    std::string number;
    pollfd readable{pipe_ends[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&readable, 1, 10000) == 1) {
        char chunk[16];
        const ssize_t count = ::read(pipe_ends[0], chunk, sizeof chunk);
        if (count <= 0) break;
        number.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(pipe_ends[0]);
    number.erase(number.find_last_not_of("\n") + 1);
    if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;  // it ended already
        return;
    }
    if (!number.empty()) display_ = ":" + number;
}

x_server::~x_server() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto ended = [this] {
        const pid_t waited = ::waitpid(pid_, nullptr, WNOHANG);
        return waited == pid_ || waited < 0;
    };
    if (!wait_until(ended, std::chrono::milliseconds(2000))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace end_to_end
