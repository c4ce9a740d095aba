// The unhandled-failure report: the message and where it happened on a new line, the prompt, a
// short pause, the keyboard buffer emptied, a key awaited, the display given back, exit code 1.
// A headless run writes the same lines and then ends with program_ended carrying the message;
// a real run whose graphics screen has no window writes them on the standard error as well, and
// one whose graphics screen is in a window started from a terminal shows them there too and takes
// the key from either.
#include "platform/failure_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "machine/input/terminal_key_watch.h"
#include "platform/internal/graphics_planes.h"
#include "platform/internal/platform_backend.h"
#include "platform/internal/program_control.h"
#include "platform/key_read.h"
#include "platform/text_screen.h"

namespace {

constexpr int failure_exit_code = 1;
bool reporting = false;

}  // namespace

void stop_with_failure(std::string_view message, std::string_view where) {
    if (reporting) {
        // A failure while reporting one (a broken display): leave without another report.
        if (headless_run()) throw program_ended{failure_exit_code, std::string(message)};
        std::_Exit(failure_exit_code);
    }
    reporting = true;
    std::string line(message);
    if (!where.empty()) line += " in " + std::string(where);
    if (cursor_column() != 1) write_line_end();
    write_line(line);
    write_text("Hit any key to return to system");
    if (headless_run()) {
        reporting = false;
        throw program_ended{failure_exit_code, std::string(message)};
    }
    // A graphics screen without a window is not seen: the report goes to the standard error too,
    // so that the user knows why the program waits for a key. A window may be behind the terminal
    // the user typed in: the report is there as well, and a key typed there ends it.
    const bool graphics = current_video_mode() == video_mode::graphics;
    const bool report_unseen = graphics && !graphics_shown_in_window();
    const bool also_on_terminal =
        graphics && graphics_shown_in_window() && machine::terminal_key_watch::available();
    if (report_unseen || also_on_terminal) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\nHit any key to return to system", line.c_str());
        std::fflush(stderr);
    }
    present_screen(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    installed_input_source().discard_keys();
    std::optional<machine::terminal_key_watch> terminal_keys;
    if (also_on_terminal) terminal_keys.emplace();
    while (read_key().empty() && !installed_input_source().input_ended() &&
           !(terminal_keys && terminal_keys->key_pressed())) {
    }
    terminal_keys.reset();
    if (report_unseen || also_on_terminal) std::fputs("\n", stderr);
    give_display_back();
    std::exit(failure_exit_code);
}
