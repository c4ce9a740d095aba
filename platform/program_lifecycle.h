// Start and end of a program on this machine: the platform is set up from the process's
// command line and environment, and every end, normal or not, gives the display back.
#pragma once

#include <string>
#include <string_view>

// Sets up the platform for a real run (terminal, window, DOS machine). Called first by main().
void start_program(int argc, char** argv);
// A full-screen text program: with a terminal, the terminal is taken over as soon as anything
// written on the text page is shown (while a command runs, for instance), not only at the first
// key read. Without a terminal such a program cannot select the text mode: select_text_mode()
// says so on the standard error and ends it with exit code 1. Called after start_program().
void take_terminal_at_first_write();
// DOS runs one program at a time: a program that must not run twice on one machine holds the
// machine for as long as it lives. When another one holds it, this says so on one line (naming
// its process id) on the standard error and ends the process with exit code 1; where the machine
// directory cannot be written, it says so and the program goes on without the hold. Called
// first, before start_program().
void hold_machine_alone(std::string_view program_name);
// The command tail after the program name, as DOS hands it to a program.
std::string command_tail();
// Ends the program with the exit code; the display is given back first.
[[noreturn]] void end_program(int exit_code);
