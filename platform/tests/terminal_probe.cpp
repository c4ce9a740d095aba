// A small program of the platform for the terminal tests: draws a known picture, then logs every
// decoded key and mouse state to $PROBE_LOG and shows them on screen. Keys: q ends normally,
// f stops through the failure report, c crashes (SIGSEGV). With the argument "lines" it writes
// two rows and ends without reading a key.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/failure_report.h"
#include "platform/internal/platform_backend.h"
#include "platform/key_read.h"
#include "platform/mouse_driver.h"
#include "platform/program_lifecycle.h"
#include "platform/text_screen.h"

namespace {

std::FILE* log_file = nullptr;

void log_line(const std::string& line) {
    if (log_file == nullptr) return;
    std::fprintf(log_file, "%s\n", line.c_str());
    std::fflush(log_file);
}

std::string hex_of(const std::string& key) {
    std::string text;
    char buffer[4];
    for (const char c : key) {
        std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(c));
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    return text;
}

void draw_picture() {
    set_colours(7, 1);
    clear_screen();
    locate(1, 1);
    set_colours(15, 3);
    write_text("PROBE");
    // Row 3: the sixteen foregrounds, each on background (number + 1) mod 8.
    locate(3, 1);
    for (int colour = 0; colour < 16; ++colour) {
        set_colours(colour, (colour + 1) % 8);
        write_character('a' + colour);
    }
    locate(4, 1);
    set_colours(14, 4);
    for (const int code : {178, 177, 201, 205, 187, 186, 200, 188, 24, 25, 1, 127, 0}) {
        write_character(code);
    }
    locate(5, 1);
    set_colours(20, 6);  // blinking red on brown
    write_text("BLINK");
    set_colours(7, 1);
    locate(20, 5, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("PROBE_LOG")) log_file = std::fopen(path, "a");
    start_program(argc, argv);
    if (command_tail() == "lines") {  // writes and ends without reading a key
        write_line("first line \x01");
        locate(3, 5);
        write_text("third");
        end_program(0);
    }
    if (const char* path = std::getenv("PROBE_PID_FILE")) {
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%d\n", static_cast<int>(getpid()));
            std::fclose(file);
        }
    }
    if (isatty(STDIN_FILENO)) read_key();  // the terminal is taken over at the first key read
    draw_picture();
    present_screen(true);
    if (const char* path = std::getenv("PROBE_MODEL")) {  // the page as the model holds it
        if (std::FILE* file = std::fopen(path, "w")) {
            for (int row = 1; row <= text_rows; ++row) {
                for (int column = 1; column <= text_columns; ++column) {
                    const text_cell cell = read_cell(row, column);
                    std::fprintf(file, "%02x%02x", cell.code, cell.attribute);
                }
                std::fprintf(file, "\n");
            }
            std::fclose(file);
        }
    }
    register_block input;
    input.ax = 3;
    register_block output;
    call_mouse_driver(input, output);
    int last_buttons = output.bx, last_x = output.cx, last_y = output.dx;
    log_line("READY");
    for (;;) {
        const std::string key = read_key();
        call_mouse_driver(input, output);
        if (!key.empty()) {
            log_line("KEY " + hex_of(key));
            locate(10, 1);
            write_text("KEY " + hex_of(key) + "      ");
            locate(20, 5);
            if (key == "q") end_program(0);
            if (key == "f") stop_with_failure(file_not_found, "probe");
            if (key == "c") std::raise(SIGSEGV);
        }
        if (output.bx != last_buttons || output.cx != last_x || output.dx != last_y) {
            last_buttons = output.bx;
            last_x = output.cx;
            last_y = output.dx;
            const std::string line = "MOUSE " + std::to_string(last_buttons) + " " +
                                     std::to_string(last_x) + " " + std::to_string(last_y);
            log_line(line);
            locate(11, 1);
            write_text(line + "      ");
            locate(20, 5);
        }
    }
}
