// Capture of a rectangle of the graphics screen into a buffer as a screen image record: width
// and height words, then for each pixel row the four plane rows (plane 0 first) of
// ceil(width / 8) bytes, the rectangle's leftmost pixel in bit 7 of a row's first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// 4 + 4 * ceil(width / 8) * height bytes for the rectangle with these corners.
std::uint64_t screen_image_record_size(int x1, int y1, int x2, int y2);

// Corners in any order. A buffer shorter than the record stops the program with "Illegal
// function call". Pixels off the screen are captured as colour 0.
void capture_rectangle(int x1, int y1, int x2, int y2, std::span<std::byte> buffer);
