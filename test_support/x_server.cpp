// The private X server: Xvfb started on a display it picks (-displayfd), ended with SIGTERM, and
// SIGKILL when it does not end in time.
#include "test_support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "test_support/wait_until.h"

namespace test_support {

x_server::x_server(const std::filesystem::path& frame_buffer_folder,
                   const std::filesystem::path& log, const std::string& screen) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return;
    const std::string display_pipe = std::to_string(pipe_ends[1]);
    std::vector<std::string> arguments = {
        "Xvfb", "-displayfd", display_pipe, "-noreset", "-nolisten", "tcp", "-screen", "0", screen};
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
    // Only a hang is bounded: a loaded machine may take long to start it.
    const int limit = static_cast<int>(hang_limit.count());
    while (number.find('\n') == std::string::npos && ::poll(&readable, 1, limit) == 1) {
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

}  // namespace test_support
