// Checks shared by the headless tests of the platform and the programs: the failure report an
// action stops the program with, and whether a text cell of the graphics screen shows a glyph.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "machine/display/graphics/unifont_glyphs.h"
#include "platform/graphics_screen.h"
#include "platform/testing/headless.h"

// The failure message the action stops the program with, or "(no failure)".
inline std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const program_ended& ended) {
        return ended.failure_message;
    }
    return "(no failure)";
}

// True when the 8x16 cell at row, column shows the glyph in the colour on colour 0.
inline ::testing::AssertionResult cell_shows(int row, int column, std::uint8_t code, int colour) {
    const auto glyph = machine::unifont_glyphs::installed().cp437_glyph(code);
    for (int line = 0; line < 16; ++line) {
        for (int bit = 0; bit < 8; ++bit) {
            const int expected = (glyph[line] >> (7 - bit)) & 1 ? colour : 0;
            const int x = 8 * (column - 1) + bit;
            const int y = 16 * (row - 1) + line;
            if (read_pixel(x, y) != expected) {
                return ::testing::AssertionFailure()
                       << "cell " << row << "," << column << ": code " << int{code} << " pixel ("
                       << x << "," << y << ") is " << read_pixel(x, y) << ", not " << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}
