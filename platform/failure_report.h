// The unhandled-failure report: one routine that never returns. It shows the message on a new
// line with where it happened, then "Hit any key to return to system", waits for a key after a
// short pause with the keyboard buffer emptied, gives the display back and ends the program.
#pragma once

#include <string_view>

inline constexpr std::string_view illegal_function_call = "Illegal function call";
inline constexpr std::string_view out_of_memory = "Out of memory";
inline constexpr std::string_view file_not_found = "File not found";
inline constexpr std::string_view path_not_found = "Path not found";
inline constexpr std::string_view path_file_access_error = "Path/File access error";
inline constexpr std::string_view input_past_end_of_file = "Input past end of file";
inline constexpr std::string_view disk_full = "Disk full";

[[noreturn]] void stop_with_failure(std::string_view message, std::string_view where);
