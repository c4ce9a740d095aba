// The table of built-in commands, and the small ones: ECHO, EXIT, REM.
#include "machine/interpreter/builtin_commands.h"

#include <array>

#include "machine/dos/dos_path.h"

namespace dos {

namespace {

struct builtin_entry {
    std::string_view name;
    builtin_command run;
};

constexpr std::array<builtin_entry, 35> builtins = {{
    {"CD", change_directory_command},
    {"CHDIR", change_directory_command},
    {"COPY", copy_command},
    {"SUBST", substitute_command},
    {"DELTREE", delete_tree_command},
    {"MD", make_directory_command},
    {"MKDIR", make_directory_command},
    {"RD", remove_directory_command},
    {"RMDIR", remove_directory_command},
    {"DEL", delete_command},
    {"ERASE", delete_command},
    {"DIR", directory_command},
    {"TYPE", type_command},
    {"ECHO", echo_command},
    {"EXIT", exit_command},
    {"REM", remark_command},
    {"REN", rename_command},
    {"RENAME", rename_command},
    {"CLS", clear_screen_command},
    {"VER", version_command},
    {"VOL", volume_command},
    {"SET", set_command},
    {"PATH", path_command},
    {"PROMPT", prompt_command},
    {"DATE", date_command},
    {"TIME", time_command},
    {"PAUSE", pause_command},
    {"MORE", more_command},
    {"FIND", find_command},
    {"SORT", sort_command},
    {"MOVE", move_command},
    {"XCOPY", extended_copy_command},
    {"TREE", tree_command},
    {"EDIT", edit_command},
    {"ATTRIB", attrib_command},
}};

}  // namespace

builtin_command find_builtin(std::string_view name) {
    std::string upper = archive::upper_case(name);
    for (const auto& entry : builtins) {
        if (entry.name == upper) return entry.run;
    }
    return nullptr;
}

bool is_builtin_name(std::string_view name) {
    return find_builtin(name) != nullptr;
}

// "echo" alone tells the echo state, "echo off" and "echo on" set it (the prompt is shown only
// while it is on), "echo." an empty line, else the text after one separator.
int echo_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view tail) {
    if (arguments.empty() && (tail.empty() || tail.front() == ' ' || tail.front() == '\t')) {
        context.write_line(context.echo_on && !*context.echo_on ? "ECHO is off" : "ECHO is on");
        return 0;
    }
    if (arguments.size() == 1 &&
        (archive::upper_case(arguments[0]) == "ON" || archive::upper_case(arguments[0]) == "OFF") &&
        tail.front() != '.') {
        if (context.echo_on) *context.echo_on = archive::upper_case(arguments[0]) == "ON";
        return 0;
    }
    context.write_line(tail.substr(1));
    return 0;
}

int exit_command(command_context& context, const std::vector<std::string>&, std::string_view) {
    context.exit_requested = true;
    return 0;
}

int remark_command(command_context&, const std::vector<std::string>&, std::string_view) {
    return 0;
}

}  // namespace dos
