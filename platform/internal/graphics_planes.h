// Inside the platform: the planes of the graphics screen, for the window that shows them.
#pragma once

#include "machine/display/graphics/planar_screen.h"

const machine::planar_screen& graphics_planes();

// Opens the window that shows the graphics screen and takes keys and the mouse from it, when a
// display can be reached (graphics_window_backend.cpp). Without one the screen is drawn into
// the machine alone and input stays where it was.
void show_graphics_in_window();
// Whether that window is open, so that what is drawn on the graphics screen is seen.
bool graphics_shown_in_window();
