// Writing CR LF lines to the DOS handles and reading lines from standard input.
#include "machine/interpreter/command_context.h"

#include <unistd.h>

#include <cerrno>

#include "machine/interpreter/interrupts.h"

namespace dos {

namespace {

// An errno when the text could not be written whole, else 0.
int write_all(int descriptor, std::string_view text) {
    while (!text.empty()) {
        ssize_t count = ::write(descriptor, text.data(), text.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return ENOSPC;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

}  // namespace

void command_context::write(std::string_view text) const {
    int error = write_all(output, text);
    if (output_error == 0) output_error = error;
}

void command_context::write_line(std::string_view text) const {
    write(std::string(text) + "\r\n");
}

// COMMAND.COM writes its messages on standard output, so a redirection such as ">nul" takes
// them too: "copy title.usr title.old>nul" stays silent when there is no old picture.
void command_context::write_error_line(std::string_view text) const {
    write(std::string(text) + "\r\n");
}

bool command_context::required_parameter_missing(const std::vector<std::string>& parameters) const {
    if (!parameters.empty()) return false;
    write_error_line("Required parameter missing");
    return true;
}

bool command_context::read_line(std::string& line) const {
    line.clear();
    char character = 0;
    bool any = false;
    while (true) {
        ssize_t count = ::read(input, &character, 1);
        if (count < 0 && errno == EINTR) {
            if (!interrupt_pending()) continue;
            line.clear();
            return false;  // Ctrl-C: the line is dropped, an answer asked for is No
        }
        if (count <= 0) return any;
        any = true;
        if (character == '\n') break;
        if (character != '\r') line += character;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace dos
