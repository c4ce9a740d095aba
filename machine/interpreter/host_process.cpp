// Host processes through posix_spawn, which reports a program that cannot be started as an error
// number instead of a child that fails.
#include "machine/interpreter/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "machine/dos/dos_screen.h"
#include "machine/interpreter/child_group.h"

extern char** environ;

namespace dos {

namespace {

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 1;
}

// How a piped child starts apart from its handles: in a group of its own, with its signal mask,
// with one more environment setting ("NAME=VALUE", replacing one of that name).
struct spawn_extras {
    bool own_group = false;
    const sigset_t* mask = nullptr;
    std::string setting;
};

std::vector<char*> environment_with(const std::string& setting) {
    std::vector<char*> environment;
    const std::size_t name_length = setting.find('=') + 1;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, setting.c_str(), name_length) != 0) environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(setting.c_str()));
    environment.push_back(nullptr);
    return environment;
}

// Spawns with the three standard handles given; the pid, or -errno.
pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& working_directory, process_streams streams,
            const spawn_extras& extras = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int targets[3] = {streams.input, streams.output, streams.error};
    for (int handle = 0; handle < 3; ++handle) {
        if (targets[handle] != handle) {
            posix_spawn_file_actions_adddup2(&actions, targets[handle], handle);
        }
    }
    if (!working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (extras.own_group) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    if (extras.mask != nullptr) {
        posix_spawnattr_setsigmask(&attributes, extras.mask);
        flags |= POSIX_SPAWN_SETSIGMASK;
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    std::vector<char*> environment;
    if (!extras.setting.empty()) environment = environment_with(extras.setting);
    int error = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(),
                            environment.empty() ? environ : environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? child : -error;
}

// Writing to a child that stopped reading must not end this process. SIGPIPE is held back for
// the write and the one it raised taken, so that the caller's handling of it is left as it is.
ssize_t write_without_sigpipe(int descriptor, const char* bytes, std::size_t size) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous_mask;
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous_mask);
    sigset_t pending;
    ::sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t count = ::write(descriptor, bytes, size);
    const int write_error = errno;
    if (count < 0 && write_error == EPIPE && !was_pending) {
        const timespec no_wait{0, 0};
        while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    errno = write_error;
    return count;
}

int wait_for(pid_t child) {
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return status_of(wait_status);
}

}  // namespace

process_result run_process(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_directory,
                           process_streams streams) {
    pid_t child = spawn(program, arguments, working_directory, streams);
    if (child < 0) return {false, -child, 0};
    return {true, 0, wait_for(child)};
}

process_result run_process_piped(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const std::filesystem::path& working_directory,
                                 const piped_run_hooks& hooks) {
    int output_pipe[2];
    int input_pipe[2];
    if (::pipe2(output_pipe, O_CLOEXEC) != 0) return {false, errno, 0};
    if (::pipe2(input_pipe, O_CLOEXEC) != 0) {
        int error = errno;
        ::close(output_pipe[0]);
        ::close(output_pipe[1]);
        return {false, error, 0};
    }
    // The child's output is the caller's screen: DOSSCREEN names the pipe, so that the child tells
    // it from a file or another program's pipe. The child ends with the caller (child_group.h).
    child_group_guard group;
    spawn_extras extras;
    extras.own_group = true;
    extras.mask = &group.child_mask();
    const std::string screen = dos_screen_value(output_pipe[1]);
    if (!screen.empty()) extras.setting = std::string(dos_screen_variable) + "=" + screen;
    pid_t child = spawn(program, arguments, working_directory,
                        {input_pipe[0], output_pipe[1], output_pipe[1]}, extras);
    group.watch(child);
    ::close(output_pipe[1]);
    ::close(input_pipe[0]);
    if (child < 0) {
        ::close(output_pipe[0]);
        ::close(input_pipe[1]);
        return {false, -child, 0};
    }
    ::fcntl(input_pipe[1], F_SETFL, O_NONBLOCK);

    using clock = std::chrono::steady_clock;
    std::string pending_input;
    bool output_open = true;
    bool exited = false;
    int wait_status = 0;
    clock::time_point exit_time;
    // Output still held open by a program the child left running is read for a short while.
    constexpr auto linger = std::chrono::milliseconds(200);
    while (output_open && !(exited && clock::now() - exit_time > linger)) {
        pollfd poll_output{output_pipe[0], POLLIN, 0};
        int ready = ::poll(&poll_output, 1, 10);
        if (ready > 0) {
            char buffer[4096];
            ssize_t count = ::read(output_pipe[0], buffer, sizeof buffer);
            if (count > 0) {
                if (hooks.output) hooks.output({buffer, static_cast<std::size_t>(count)});
            } else if (count == 0 || errno != EINTR) {
                output_open = false;
            }
        }
        if (hooks.take_input) pending_input += hooks.take_input();
        if (!pending_input.empty() && input_pipe[1] >= 0) {
            ssize_t count =
                write_without_sigpipe(input_pipe[1], pending_input.data(), pending_input.size());
            if (count > 0) {
                pending_input.erase(0, static_cast<std::size_t>(count));
            } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
                ::close(input_pipe[1]);
                input_pipe[1] = -1;
                pending_input.clear();
            }
        }
        if (hooks.idle) hooks.idle();
        if (!exited) {
            pid_t done = ::waitpid(child, &wait_status, WNOHANG);
            if (done == child) {
                exited = true;
                exit_time = clock::now();
            }
        }
    }
    ::close(output_pipe[0]);
    if (input_pipe[1] >= 0) ::close(input_pipe[1]);
    int status = exited ? status_of(wait_status) : wait_for(child);
    return {true, 0, status};
}

}  // namespace dos
