// The only command line the painter recognises: "/?" after leading blanks, in either case,
// shows two usage lines and ends the program without touching the display mode.
#include <cctype>

#include "painter/painter.h"
#include "platform/program_lifecycle.h"
#include "platform/text_screen.h"

bool usage_requested() {
    std::string tail = command_tail();
    tail.erase(0, tail.find_first_not_of(' '));
    for (char& character : tail) {
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
    return tail == "/?";
}

void show_usage() {
    write_line("Draw For VOLMAR V 1.0   Lin Arden");
    write_line("Usage:KRIL <ENTER>");
    end_program(0);
}
