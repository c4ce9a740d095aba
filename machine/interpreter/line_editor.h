// The line editor of the prompt on a terminal, keyed as DOSKEY keys it: Left, Right, Home, End,
// Backspace, Delete, Insert (typing overwrites until Insert is pressed, for that line), Esc
// clears the line, F1 and F3 take one or all of the remaining characters of the last line
// entered, Up and Down walk the lines entered this session, F7 lists them. Any other key is
// ignored. Pure: keys in (as terminal_input_decoder gives them), the bytes to show out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class line_editor {
  public:
    static constexpr std::size_t longest_line = 127;  // as COMMAND.COM's input buffer holds

    // Starts a new, empty line; the prompt is what stands before it, as written to the terminal
    // (written again after F7).
    void start(std::string prompt);
    // Takes one key; returns what the terminal must be sent to show its effect.
    std::string take(std::string_view key);
    // True once Enter has ended the line.
    bool finished() const { return finished_; }
    const std::string& line() const { return line_; }
    const std::vector<std::string>& history() const { return history_; }

  private:
    // Shows `line` with the cursor at `cursor` in place of what is shown now.
    std::string show(std::string line, std::size_t cursor);
    std::string type(char character, bool overwrite);
    std::string list_history() const;

    std::string prompt_;
    std::string line_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
    bool finished_ = false;
    std::string last_line_;  // what F1 and F3 take from
    std::vector<std::string> history_;
    std::size_t recalled_ = 0;  // the history entry Up and Down step from
};

}  // namespace dos
