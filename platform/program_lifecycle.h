// Start and end of a program on this machine: the platform is set up from the process's
// command line and environment, and every end, normal or not, gives the display back.
#pragma once

#include <string>

// Sets up the platform for a real run (terminal, window, DOS machine). Called first by main().
void start_program(int argc, char** argv);
// The command tail after the program name, as DOS hands it to a program.
std::string command_tail();
// Ends the program with the exit code; the display is given back first.
[[noreturn]] void end_program(int exit_code);
