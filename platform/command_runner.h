// Running a command line through the command interpreter named by COMSPEC ("/C", a blank and
// the line), waiting for it to end. What it prints appears on the current screen at the cursor;
// nothing of its outcome is read. An interpreter that cannot be started ends the program with
// "Out of memory" or "Illegal function call".
#pragma once

#include <functional>
#include <string_view>

void run_command_line(std::string_view line);

// Tests replace the interpreter with a fake; an empty function puts the real one back.
void replace_command_runner(std::function<void(std::string_view line)> runner);
