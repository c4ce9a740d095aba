// Running command lines: redirections opened first (so "cd>dir" makes "dir" before cd runs),
// then a drive change, a built-in command or a program found by the search. Output redirected
// onto a full disk ends the line with "Insufficient disk space" and leaves no cut file.
#include "machine/interpreter/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "machine/dos/drive_descriptors.h"
#include "machine/dos/error_words.h"
#include "machine/interpreter/batch_statements.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/command_context.h"
#include "machine/interpreter/command_help.h"
#include "machine/interpreter/dos_environment.h"
#include "machine/interpreter/host_process.h"
#include "machine/interpreter/interrupts.h"
#include "machine/interpreter/parsed_command_line.h"
#include "machine/interpreter/program_search.h"
#include "machine/interpreter/terminal_line_reader.h"

namespace dos {

namespace {

// Owns a descriptor opened for a redirection.
class redirection_file {
  public:
    redirection_file() = default;
    explicit redirection_file(int descriptor) : descriptor_(descriptor) {}
    ~redirection_file() {
        if (descriptor_ > 2) ::close(descriptor_);
    }
    redirection_file(const redirection_file&) = delete;
    redirection_file& operator=(redirection_file&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    int descriptor() const { return descriptor_; }

  private:
    int descriptor_ = -1;
};

int open_null(int flags) {
    return ::open("/dev/null", flags | O_CLOEXEC);
}

// The descriptor a redirection names; -1 when it cannot be opened.
int open_redirection(const dos_machine& machine, const std::string& name, bool output, bool append,
                     int console) {
    try {
        auto target = output ? machine.resolve(name) : machine.resolve_existing(name);
        switch (target.device) {
            case device_kind::console:
                return console;
            case device_kind::nul:
            case device_kind::other:
                return open_null(output ? O_WRONLY : O_RDONLY);
            case device_kind::none:
                break;
        }
        if (target.is_directory) return -1;
        int flags = output ? (O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC)) : O_RDONLY;
        // Opened from the drive's root: a link swapped in since, or one leading out, is refused.
        return open_beneath(target.location, flags);
    } catch (const dos_error&) {
        return -1;
    }
}

// Removes the file a ">" redirection wrote, when its name still leads to that very file.
void remove_output_file(const dos_machine& machine, const std::string& name,
                        const struct stat& opened) {
    try {
        auto target = machine.resolve(name);
        if (target.device != device_kind::none || target.host_path.empty()) return;
        auto entry = open_entry_folder(target.location, false);
        struct stat now {};
        if (entry && !entry->name.empty() &&
            ::fstatat(entry->folder.get(), entry->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) {
            ::unlinkat(entry->folder.get(), entry->name.c_str(), 0);
        }
    } catch (const dos_error&) {
    }
}

bool is_batch_file(const std::filesystem::path& program) {
    return archive::upper_case(program.extension().string()) == ".BAT";
}

// A new file in the machine directory, read and written by the descriptor returned and removed
// from its folder at once, so that nothing of it outlives the pipe; -1 when none can be made.
int open_pipe_file(const std::filesystem::path& machine_directory) {
    host_descriptor folder(
        ::open(machine_directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return -1;
    static std::mt19937 numbers{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "pipe.%08x", static_cast<unsigned>(numbers()));
        int file =
            ::openat(folder.get(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) {
            ::unlinkat(folder.get(), name, 0);
            return file;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool is_drive_change(std::string_view command) {
    return command.size() == 2 && command[1] == ':' &&
           std::isalpha(static_cast<unsigned char>(command[0]));
}

}  // namespace

interpreter::interpreter(dos_machine& machine, std::filesystem::path tools)
    : machine_(machine), tools_(std::move(tools)) {}

int interpreter::run_line(std::string_view line) {
    try {
        return run_statement(line);
    } catch (const std::exception& error) {
        // A fault of a command never ends the interpreter: the line fails, the prompt goes on.
        command_context{machine_}.write_error_line(std::string("Internal error: ") + error.what());
        return 1;
    }
}

// A pipe runs as DOS ran one: each command in turn, its output into a file of the machine
// directory (unnamed once made) that the next one reads. A redirection of a command's own wins
// over the pipe's.
int interpreter::run_redirected(std::string_view line) {
    std::vector<std::string> commands = split_pipeline(line);
    if (commands.size() == 1) return run_piped(line, -1, -1);
    command_context errors{machine_};
    for (const auto& command : commands) {
        if (command.find_first_not_of(" \t") == std::string::npos) {
            errors.write_error_line("Syntax error");
            return 1;
        }
    }
    host_descriptor previous;
    int status = 0;
    for (std::size_t k = 0; k < commands.size() && !exit_requested_; ++k) {
        host_descriptor next;
        if (k + 1 < commands.size()) {
            next = host_descriptor(open_pipe_file(machine_.machine_directory()));
            if (!next.valid()) {
                errors.write_error_line("Intermediate file error during pipe");
                return 1;
            }
        }
        status = run_piped(commands[k], previous.get(), next.get());
        if (interrupt_pending()) return 1;
        if (next.valid() && ::lseek(next.get(), 0, SEEK_SET) != 0) {
            errors.write_error_line("Intermediate file error during pipe");
            return 1;
        }
        previous = std::move(next);
    }
    return status;
}

int interpreter::run_piped(std::string_view line, int piped_input, int piped_output) {
    command_context errors{machine_};
    parsed_command_line parsed = parse_command_line(line);
    if (parsed.missing_name) {
        errors.write_error_line("Syntax error");
        return 1;
    }
    redirection_file input_file;
    redirection_file output_file;
    int input = piped_input >= 0 ? piped_input : 0;
    int output = piped_output >= 0 ? piped_output : 1;
    if (parsed.input) {
        input = open_redirection(machine_, *parsed.input, false, false, 0);
        if (input < 0) {
            errors.write_error_line("File not found");
            return 1;
        }
        input_file = redirection_file(input);
    }
    if (parsed.output) {
        output = open_redirection(machine_, *parsed.output, true, parsed.append, 1);
        if (output < 0) {
            errors.write_error_line("File creation error");
            return 1;
        }
        output_file = redirection_file(output);
    }
    struct stat before {};
    const bool into_file = parsed.output && output > 2 && ::fstat(output, &before) == 0;
    command_context context{machine_, input, output, 2};
    context.echo_on = &echo_on_;
    int status = run_command(parsed.command, context);
    if (!parsed.output && piped_output >= 0 && context.output_error != 0) {
        // The pipe's file could not take the output (a full machine directory).
        errors.write_error_line("Intermediate file error during pipe");
        return 1;
    }
    if (into_file && context.output_error != 0 &&
        kind_of_errno(context.output_error) == error_kind::disk_full) {
        // No cut file is left: one made or emptied by ">" goes, one appended to is as it was.
        if (S_ISREG(before.st_mode)) {
            if (parsed.append) {
                if (::ftruncate(output, before.st_size) != 0) status = 1;
            } else {
                remove_output_file(machine_, *parsed.output, before);
            }
        }
        errors.write_error_line(words_of(error_kind::disk_full).interpreter);
        return 1;
    }
    return status;
}

int interpreter::run_command(std::string_view command, command_context& context) {
    if (command.empty()) return 0;
    if (is_drive_change(command)) {
        try {
            machine_.set_current_drive(command[0]);
        } catch (const dos_error&) {
            context.write_error_line(unknown_drive_message);
            return 1;
        }
        return 0;
    }
    command_words words = split_command(command, is_builtin_name);
    if (builtin_command builtin = find_builtin(words.name)) {
        auto arguments = split_arguments(words.tail);
        int status = 0;
        if (answered_before_running(words.name, arguments, words.tail, context, status)) {
            return status;
        }
        status = builtin(context, arguments, words.tail);
        if (context.exit_requested) exit_requested_ = true;
        return status;
    }
    auto program =
        find_program(machine_, words.name, tools_, dos_variable_value("PATH").value_or(""));
    if (!program) {
        context.write_error_line("Bad command or file name");
        return 1;
    }
    std::vector<std::string> arguments{program_name(words.name)};
    for (auto& word : split_program_words(words.tail)) arguments.push_back(std::move(word));
    std::filesystem::path folder;
    try {
        auto current = machine_.resolve(machine_.current_directory(machine_.current_drive()));
        if (current.exists && current.is_directory) folder = current.host_path;
    } catch (const dos_error&) {
    }
    if (is_batch_file(*program)) {
        std::vector<std::string> parameters{program_name(words.name)};
        for (auto& word : split_batch_parameters(words.tail)) parameters.push_back(std::move(word));
        return start_batch(*program, std::move(parameters));
    }
    auto result = run_process(*program, arguments, folder, {context.input, context.output, 2});
    machine_.reload_session();
    if (!result.started) {
        context.write_error_line("Bad command or file name");
        return 1;
    }
    errorlevel_ = result.exit_status;
    return result.exit_status;
}

std::string interpreter::prompt_text() const {
    return expanded_prompt(dos_variable_value("PROMPT").value_or("$P$G"),
                           {machine_.current_directory(machine_.current_drive())});
}

int interpreter::run_interactive() {
    catch_interrupts();
    command_context console{machine_};
    if (auto problem = machine_.machine_directory_problem()) console.write_line(*problem);
    // A terminal gets the line editor; a script piped in is read as lines.
    const bool edited = ::isatty(console.input) != 0;
    int status = 0;
    std::string line;
    while (!exit_requested_) {
        const std::string prompt = echo_on_ ? prompt_text() : "";
        console.write(prompt);
        if (edited) {
            terminal_read read = read_edited_line(console, editor_, prompt);
            if (read == terminal_read::interrupted) {
                take_interrupt();
                console.write_line("^C");  // the editor keeps the terminal's echo off
                continue;
            }
            if (read == terminal_read::ended) {
                console.write_line("");
                break;
            }
            line = editor_.line();
        } else if (!console.read_line(line)) {
            if (take_interrupt()) {
                show_interrupt(console);
                continue;
            }
            console.write_line("");
            break;
        }
        status = run_line(line);
        if (take_interrupt()) show_interrupt(console);
        if (echo_on_) console.write_line("");
    }
    return status;
}

}  // namespace dos
