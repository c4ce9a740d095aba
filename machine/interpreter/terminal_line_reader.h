// Reading the prompt's lines and single keys from a terminal: its echo and line mode off while
// the line editor (or a key wait) has it, Ctrl-C still raising SIGINT, the settings of before
// back afterwards.
#pragma once

#include <string>

#include "machine/interpreter/command_context.h"
#include "machine/interpreter/line_editor.h"

namespace dos {

enum class terminal_read { done, interrupted, ended };

// One line edited on the terminal behind context.input, shown on context.output (the prompt
// is already shown); the line is editor.line().
terminal_read read_edited_line(const command_context& context, line_editor& editor,
                               std::string prompt);

// One key (the first byte of what it sends) from context.input: a terminal's without waiting
// for Enter and without echo, else the next byte.
terminal_read read_key(const command_context& context, char& key);

// "^C" and a new line as COMMAND.COM shows a Ctrl-C, the "^C" left out when a terminal in line
// mode has echoed it already.
void show_interrupt(const command_context& console);

}  // namespace dos
