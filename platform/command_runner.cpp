// Running a command line through the interpreter named by COMSPEC: the line after "/C" and a
// blank (its code page 437 letters passed on in UTF-8, the host's form of names), the
// interpreter's output written into the text screen, keys typed forwarded to it, and the current
// drive and directories it left taken over afterwards.
#include "platform/command_runner.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/display/terminal_cp437.h"
#include "machine/interpreter/host_process.h"
#include "machine/interpreter/tool_locations.h"
#include "platform/failure_report.h"
#include "platform/internal/dos_machine_access.h"
#include "platform/internal/platform_backend.h"
#include "platform/text_screen.h"

namespace {

constexpr std::size_t longest_command_line = 124;
constexpr std::string_view default_interpreter = "\\COMMAND.COM";

std::function<void(std::string_view line)> replacement;

// The host program that stands for COMSPEC: a host path as it is; a DOS path through the
// machine. COMMAND.COM (unset COMSPEC means \COMMAND.COM) is always the machine's own
// interpreter: on DOS that file is the system's, here C:\ is the user's folder, and a
// COMMAND.COM found there (an unpacked boot floppy's, say) must never choose the interpreter.
std::filesystem::path interpreter_host_path() {
    const char* setting = std::getenv("COMSPEC");
    std::string comspec = setting && *setting ? setting : std::string(default_interpreter);
    if (comspec.front() == '/') return comspec;
    try {
        auto resolved = current_dos_machine().resolve(comspec);
        std::string name = resolved.true_path.substr(resolved.true_path.rfind('\\') + 1);
        if (name == "COMMAND.COM") return dos::interpreter_program();
        return resolved.host_path;
    } catch (const dos::dos_error&) {
        stop_with_failure(illegal_function_call, "run_command_line");
    }
}

// The host folder of the current directory, where the interpreter starts.
std::filesystem::path current_host_folder() {
    auto& machine = current_dos_machine();
    try {
        auto folder = machine.resolve(machine.current_directory(machine.current_drive()));
        if (folder.exists && folder.is_directory) return folder.host_path;
    } catch (const dos::dos_error&) {
    }
    return machine.dos_directory();
}

// The line as the host interpreter takes it: a name typed on the DOS screen as "caf\x82.zip" is
// the host's "café.zip". ASCII stays as it is.
std::string host_form(std::string_view line) {
    std::string host;
    for (char byte : line) {
        const auto code = static_cast<std::uint8_t>(byte);
        if (code < 0x80) {
            host += byte;
        } else {
            host += cp437_to_utf8(code);
        }
    }
    return host;
}

}  // namespace

void run_command_line(std::string_view line) {
    if (replacement) {
        replacement(line);
        return;
    }
    if (line.size() > longest_command_line) {
        stop_with_failure(illegal_function_call, "run_command_line");
    }
    std::filesystem::path interpreter = interpreter_host_path();
    dos::piped_run_hooks hooks;
    hooks.output = [](std::string_view bytes) { write_teletype(bytes); };
    hooks.take_input = [] { return installed_input_source().take_raw_input(); };
    hooks.idle = [] { present_screen(); };
    auto result = dos::run_process_piped(interpreter, {interpreter.string(), "/C", host_form(line)},
                                         current_host_folder(), hooks);
    if (!result.started) {
        if (result.start_error == EAGAIN || result.start_error == ENOMEM) {
            stop_with_failure(out_of_memory, "run_command_line");
        }
        stop_with_failure(illegal_function_call, "run_command_line");
    }
    current_dos_machine().reload_session();
    present_screen();
}

void replace_command_runner(std::function<void(std::string_view line)> runner) {
    replacement = std::move(runner);
}
