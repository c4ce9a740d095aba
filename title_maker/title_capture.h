// QUELTA's one straight run: backup copy, the two questions, the title drawn at the top left of
// the graphics screen, the strip it covers captured and saved as "title.usr".
#pragma once

#include <string>

#include "platform/reals.h"

// The answers, kept from the questions to the drawing and the save.
extern std::string title_text;  // GB2312 bytes
extern real title_colour;

// The whole program; ends it through end_program(0).
[[noreturn]] void run_title_capture();

void make_backup_copy();
void ask_title_text();
void ask_title_colour();
void draw_title();
void save_title_strip();
