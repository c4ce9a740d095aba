// How the rest of the machine plugs into the platform: the video mode, the display that shows the
// text screen, the source of keys and mouse states, the hook that puts text cells on the graphics
// screen, and the reset of every part run when a program (or a headless test run) starts.
#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/text_screen.h"

enum class video_mode { text, graphics };

video_mode current_video_mode();
// Switching the mode resets the text cursor to row 1, column 1 and, for text mode, blanks the text
// page in colours 7 on 0. select_text_mode() and select_graphics_mode() call this.
void set_video_mode(video_mode mode);

// Text rows of the current mode: 25 in text mode, 30 on the graphics screen.
int screen_rows();

// --- Display -----------------------------------------------------------------------------------

// One picture of the text page as a display shows it.
struct text_frame {
    std::array<text_cell, text_rows * text_columns> cells{};  // row-major, row 1 first
    int cursor_row = 1;
    int cursor_column = 1;
    bool cursor_visible = true;
};

// A display of the text page (the terminal, or the window in text mode). show() gets the whole
// page plus the rows changed since the previous show(); a display sends only what differs.
class text_display {
  public:
    virtual ~text_display() = default;
    virtual void show(const text_frame& frame, const std::bitset<text_rows>& changed_rows) = 0;
    // Leaves the display as it was found (terminal given back, window closed). Idempotent.
    virtual void give_back() = 0;
    // Whether the display has shown anything yet (a terminal is taken over on first use); a
    // display not in use is not taken over just to show the last picture at the end.
    virtual bool in_use() const { return true; }
    // The program selects the text mode. A display that cannot show the text page to a program
    // that works full-screen from its first write says so and ends the program here.
    virtual void text_mode_selected() {}
};

// The display the text page is shown on; nullptr (headless) shows nothing.
void install_text_display(std::unique_ptr<text_display> display);
text_display* installed_text_display();

// Shows the text page on the installed display if it changed and the last show was at least a
// sixtieth of a second ago (or at once when forced). Key reads call it; so should any code that
// waits without reading keys (the command runner while a child runs).
void present_screen(bool force = false);
// Counts changes to what is on screen (cells, cursor, pixels); a key read that finds it unchanged
// since the previous key read may wait briefly for input.
void note_screen_activity();
std::uint64_t screen_activity();
// Called by the key read first: notes activity when the graphics screen differs from what the
// previous key read found, so that a loop that draws the same frame again each pass (overlapping
// outlines included) still counts as idle.
void settle_graphics_activity();

// The rows changed since the last call (and whether anything, cursor included, changed).
bool take_text_screen_changes(std::bitset<text_rows>& changed_rows);

// Marks the whole page for the next show (after the display lost its picture).
void request_full_show();

// How long until a pending show is due (max() when nothing waits to be shown).
std::chrono::milliseconds time_until_show();
// Replaces the clock the text page's pacing reads (the steady clock again when empty), so that
// the pacing can be driven step by step.
void use_pacing_clock(std::function<std::chrono::steady_clock::time_point()> clock);

// The current text page as a frame (for displays and tests).
text_frame current_text_frame();

// --- Graphics screen text ----------------------------------------------------------------------

// Set by the graphics screen: while graphics mode is selected, every character written through
// text_screen.h is drawn by draw_cell (row 1-30, column 1-80, the glyph in the foreground colour
// on colour 0) and clear_screen() calls clear. The text page model is left alone in that mode.
struct graphics_text_hooks {
    std::function<void(int row, int column, std::uint8_t code, int foreground)> draw_cell;
    std::function<void()> clear;
};
void install_graphics_text_hooks(graphics_text_hooks hooks);

// --- Input -------------------------------------------------------------------------------------

// The pointer as the mouse driver reports it before limits: buttons (bit 0 left, bit 1 right) and
// the position in driver coordinates (text mode: x = 8*(column-1), y = 8*(row-1); graphics mode:
// pixels).
struct pointer_state {
    int buttons = 0;
    int x = 0;
    int y = 0;
};

// Where keys and mouse states come from: the script (headless), the terminal or the window.
class input_source {
  public:
    virtual ~input_source() = default;
    // One key in the key-read form ("" none, one character, or "\0" + scan code). With nothing
    // waiting it may wait up to idle_wait for input to arrive, so that idle polling loops do not
    // burn a core; a zero idle_wait never waits.
    virtual std::string read_key(std::chrono::milliseconds idle_wait) = 0;
    virtual pointer_state read_pointer() = 0;
    // Empties the keyboard buffer.
    virtual void discard_keys() = 0;
    // True when no key can ever come any more (the input has closed), so that a wait for a key
    // does not hang.
    virtual bool input_ended() { return false; }
    // Raw bytes typed since the last call, undecoded, for forwarding to a child program (the
    // terminal's bytes as they came; other sources give the keys' ordinary characters).
    virtual std::string take_raw_input() { return {}; }
};

void install_input_source(std::unique_ptr<input_source> source);
input_source& installed_input_source();

// True while a headless test run is going on (start_headless).
bool headless_run();

// --- Mouse pointer -----------------------------------------------------------------------------

// Whether the mouse driver's pointer is shown (its counter is 0), for displays that draw it.
bool mouse_pointer_shown();
// The position kept inside the limits of functions 7 and 8, as a status read reports it, so that
// a display draws the pointer where the program sees it.
pointer_state pointer_within_limits(pointer_state pointer);

// --- Resets ------------------------------------------------------------------------------------

// The reset of every part of the platform's state, called by start_program and start_headless:
// the text screen, the mouse driver, the graphics screen, the console's line input, the open
// DOS files and the DOS machine (loaded again from the environment at its next use).
void reset_platform();
// The parts it resets, each in the file that keeps that part.
void reset_text_screen();      // text_screen.cpp
void reset_mouse_driver();     // mouse_driver.cpp
void reset_graphics_screen();  // graphics_screen.cpp
void reset_line_input();       // line_input.cpp
