// COPY, DEL and TYPE: the file commands, over paths resolved through the machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/file_patterns.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

void report_copied(command_context& context, int count) {
    char line[32];
    std::snprintf(line, sizeof line, "%9d File(s) copied", count);
    context.write_line(line);
}

// Copies into a temporary file beside the target, renamed over it when complete, so that a
// failed copy never leaves a half-written target. An errno, or 0.
int copy_file_bytes(const fs::path& source, const fs::path& target) {
    int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) return errno;
    std::string temporary = (target.parent_path() / ".copy.XXXXXX").string();
    int output = ::mkstemp(temporary.data());
    if (output < 0) {
        int error = errno;
        ::close(input);
        return error;
    }
    int error = 0;
    char buffer[65536];
    while (error == 0) {
        ssize_t count = ::read(input, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) error = errno;
        if (count <= 0) break;
        for (ssize_t done = 0; done < count && error == 0;) {
            ssize_t written =
                ::write(output, buffer + done, static_cast<std::size_t>(count - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0)
                error = written < 0 ? errno : ENOSPC;
            else
                done += written;
        }
    }
    ::close(input);
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(output, 0666 & ~mask) != 0 && error == 0) error = errno;
    if (::close(output) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

}  // namespace

// COPY source [target]: one file, overwriting the target silently; switches are ignored.
int copy_command(command_context& context, const std::vector<std::string>& all_arguments,
                 std::string_view) {
    std::vector<std::string> arguments;
    for (const auto& argument : all_arguments) {
        if (argument.front() != '/') arguments.push_back(argument);
    }
    if (arguments.empty() || arguments.size() > 2) {
        context.write_error_line(arguments.empty() ? "Required parameter missing"
                                                   : "Too many parameters - " + arguments[2]);
        report_copied(context, 0);
        return 1;
    }
    dos_machine& machine = context.machine;
    resolved_path source;
    try {
        source = machine.resolve_existing(arguments[0]);
    } catch (const dos_error&) {
    }
    if (!source.exists || source.is_directory || source.device != device_kind::none) {
        context.write_error_line("File not found - " + upper_case(arguments[0]));
        report_copied(context, 0);
        return 1;
    }
    resolved_path target;
    try {
        target = machine.resolve(arguments.size() == 2 ? arguments[1] : std::string("."));
    } catch (const dos_error&) {
        context.write_error_line("File creation error - " + upper_case(arguments[1]));
        report_copied(context, 0);
        return 1;
    }
    if (target.device == device_kind::nul) {
        report_copied(context, 1);
        return 0;
    }
    fs::path target_file = target.host_path;
    if (target.device != device_kind::none) {
        context.write_error_line("File creation error");
        report_copied(context, 0);
        return 1;
    }
    if (target.is_directory) target_file /= source.host_path.filename();
    std::error_code error;
    if (fs::exists(target_file, error) && fs::equivalent(source.host_path, target_file, error)) {
        context.write_error_line("File cannot be copied onto itself");
        report_copied(context, 0);
        return 1;
    }
    if (int failure = copy_file_bytes(source.host_path, target_file)) {
        context.write_error_line(failure == ENOSPC ? "Insufficient disk space"
                                                   : "File creation error");
        report_copied(context, 0);
        return 1;
    }
    report_copied(context, 1);
    return 0;
}

// DEL names...: files, with * and ? in the last name.
int delete_command(command_context& context, const std::vector<std::string>& arguments,
                   std::string_view) {
    if (context.required_parameter_missing(arguments)) return 1;
    int status = 0;
    for (const auto& argument : arguments) {
        if (argument.front() == '/') continue;
        auto matches = matching_entries(context.machine, argument);
        if (!matches) {
            context.write_error_line("Path not found");
            status = 1;
            continue;
        }
        bool deleted = false;
        bool refused = false;
        for (const auto& match : *matches) {
            if (match.is_directory) continue;
            std::error_code error;
            if (fs::remove(match.host_path, error)) {
                deleted = true;
            } else {
                context.write_error_line("Access denied - " + match.name);
                refused = true;
            }
        }
        if (!deleted && !refused) {
            context.write_error_line(matches->empty() ? "File not found" : "Access denied");
        }
        if (!deleted || refused) status = 1;
    }
    return status;
}

// TYPE name: the file's bytes as they stand.
int type_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view) {
    if (context.required_parameter_missing(arguments)) return 1;
    resolved_path file;
    try {
        file = context.machine.resolve_existing(arguments[0]);
    } catch (const dos_error&) {
    }
    if (file.device == device_kind::nul) return 0;
    if (!file.exists || file.is_directory || file.device != device_kind::none) {
        context.write_error_line("File not found - " + upper_case(arguments[0]));
        return 1;
    }
    std::ifstream stream(file.host_path, std::ios::binary);
    char buffer[65536];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        context.write({buffer, static_cast<std::size_t>(stream.gcount())});
    }
    return 0;
}

}  // namespace dos
