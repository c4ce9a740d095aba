// CD / CHDIR and SUBST: the current directory of a drive, and drives standing for folders.
#include <string>

#include "machine/dos/error_words.h"
#include "machine/interpreter/builtin_commands.h"

namespace dos {

namespace {

// "X:" alone, as an argument naming a drive; the upper-case letter or 0.
char drive_argument(const std::string& argument) {
    if (argument.size() != 2 || argument[1] != ':') return 0;
    return archive::upper_case(argument.substr(0, 1))[0];
}

}  // namespace

int change_directory_command(command_context& context, const std::vector<std::string>& arguments,
                             std::string_view) {
    dos_machine& machine = context.machine;
    if (arguments.empty()) {
        context.write_line(machine.current_directory(machine.current_drive()));
        return 0;
    }
    if (arguments.size() > 1) {
        context.write_error_line("Too many parameters - " + arguments[1]);
        return 1;
    }
    if (char drive = drive_argument(arguments[0])) {
        if (!machine.drive_exists(drive)) {
            context.write_error_line(unknown_drive_message);
            return 1;
        }
        context.write_line(machine.current_directory(drive));
        return 0;
    }
    try {
        machine.change_directory(arguments[0]);
    } catch (const dos_error& error) {
        context.write_error_line(error.kind() == error_kind::invalid_drive
                                     ? unknown_drive_message
                                     : std::string_view("Invalid directory"));
        return 1;
    }
    return 0;
}

// SUBST lists, "SUBST x: path" substitutes, "SUBST x: /D" removes.
int substitute_command(command_context& context, const std::vector<std::string>& arguments,
                       std::string_view) {
    dos_machine& machine = context.machine;
    if (arguments.empty()) {
        for (const auto& entry : machine.substitutions()) {
            context.write_line(std::string(1, entry.drive) + ": => " + entry.target);
        }
        return 0;
    }
    if (arguments.size() != 2) {
        context.write_error_line("Incorrect number of parameters");
        return 1;
    }
    const std::string& drive_text = arguments[0];
    char drive = drive_argument(drive_text);
    if (drive == 0 || drive < 'A' || drive > last_drive) {
        context.write_error_line("Invalid parameter - " + drive_text);
        return 1;
    }
    bool removal = archive::upper_case(arguments[1]) == "/D";
    try {
        if (removal) {
            machine.remove_substitution(drive);
        } else {
            machine.substitute(drive, arguments[1]);
        }
    } catch (const dos_error& error) {
        if (error.kind() == error_kind::state_unwritable) {
            context.write_error_line(interpreter_words(error));
        } else if (error.kind() == error_kind::invalid_parameter || removal) {
            context.write_error_line("Invalid parameter - " + drive_text);
        } else {
            context.write_error_line("Path not found - " + arguments[1]);
        }
        return 1;
    }
    return 0;
}

}  // namespace dos
