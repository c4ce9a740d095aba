// Starting a host program and waiting for it: either on given descriptors (the interpreter's own
// standard handles or its redirections), or piped, with its output handed to the caller and the
// caller's keys fed to its input while it runs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct process_result {
    bool started = false;
    int start_error = 0;  // errno when the program could not be started
    int exit_status = 0;  // exit code, or 128 + signal number
};

struct process_streams {
    int input = 0;
    int output = 1;
    int error = 2;
};

// arguments[0] is the name the program sees as its own.
process_result run_process(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_directory,
                           process_streams streams = {});

struct piped_run_hooks {
    std::function<void(std::string_view bytes)> output;  // standard output and error, in order
    std::function<std::string()> take_input;             // bytes typed since the last call
    std::function<void()> idle;                          // called at least every 10 ms
};

process_result run_process_piped(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const std::filesystem::path& working_directory,
                                 const piped_run_hooks& hooks);

}  // namespace dos
