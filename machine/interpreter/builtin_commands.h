// The interpreter's built-in commands, with MS-DOS's words, looked up by name.
#pragma once

#include <string_view>

#include "machine/interpreter/command_context.h"

namespace dos {

// A switch such as "/Y"; an empty quoted argument ("") is none.
inline bool is_switch(std::string_view argument) {
    return !argument.empty() && argument.front() == '/';
}

// nullptr when name is no built-in command (any case).
builtin_command find_builtin(std::string_view name);
bool is_builtin_name(std::string_view name);

int change_directory_command(command_context&, const std::vector<std::string>&, std::string_view);
int copy_command(command_context&, const std::vector<std::string>&, std::string_view);
int substitute_command(command_context&, const std::vector<std::string>&, std::string_view);
int delete_tree_command(command_context&, const std::vector<std::string>&, std::string_view);
int make_directory_command(command_context&, const std::vector<std::string>&, std::string_view);
int remove_directory_command(command_context&, const std::vector<std::string>&, std::string_view);
int delete_command(command_context&, const std::vector<std::string>&, std::string_view);
int directory_command(command_context&, const std::vector<std::string>&, std::string_view);
int type_command(command_context&, const std::vector<std::string>&, std::string_view);
int echo_command(command_context&, const std::vector<std::string>&, std::string_view);
int exit_command(command_context&, const std::vector<std::string>&, std::string_view);
int remark_command(command_context&, const std::vector<std::string>&, std::string_view);
int rename_command(command_context&, const std::vector<std::string>&, std::string_view);
int clear_screen_command(command_context&, const std::vector<std::string>&, std::string_view);
int version_command(command_context&, const std::vector<std::string>&, std::string_view);
int volume_command(command_context&, const std::vector<std::string>&, std::string_view);
int set_command(command_context&, const std::vector<std::string>&, std::string_view);
int path_command(command_context&, const std::vector<std::string>&, std::string_view);
int prompt_command(command_context&, const std::vector<std::string>&, std::string_view);
int date_command(command_context&, const std::vector<std::string>&, std::string_view);
int pause_command(command_context&, const std::vector<std::string>&, std::string_view);
int time_command(command_context&, const std::vector<std::string>&, std::string_view);
int more_command(command_context&, const std::vector<std::string>&, std::string_view);
int find_command(command_context&, const std::vector<std::string>&, std::string_view);
int sort_command(command_context&, const std::vector<std::string>&, std::string_view);
int move_command(command_context&, const std::vector<std::string>&, std::string_view);
int extended_copy_command(command_context&, const std::vector<std::string>&, std::string_view);
int tree_command(command_context&, const std::vector<std::string>&, std::string_view);
int edit_command(command_context&, const std::vector<std::string>&, std::string_view);
int attrib_command(command_context&, const std::vector<std::string>&, std::string_view);

}  // namespace dos
