// The shadow-buffer encoder: what a terminal shows after its bytes equals the picture, only
// changes are sent, and colours and characters take the terminal's forms.
#include "machine/display/terminal_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "machine/display/terminal_cp437.h"

namespace {

// A small terminal that understands what the encoder sends (CUP, SGR, ED 2, DECTCEM, UTF-8
// text with autowrap off) and keeps each cell's character and SGR colour parameters.
struct shown_cell {
    std::string text = " ";
    std::string colours = "0";  // the SGR state after the last reset, as "fg;bg;blink"
};

class test_terminal {
  public:
    void apply(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (bytes[i] == '\x1b') {
                ASSERT_EQ(bytes[i + 1], '[');
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
                control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
                continue;
            }
            std::size_t length = 1;
            const auto lead = static_cast<unsigned char>(bytes[i]);
            if (lead >= 0xE0) {
                length = 3;
            } else if (lead >= 0xC0) {
                length = 2;
            }
            shown_cell& cell = cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
            cell.text = std::string(bytes.substr(i, length));
            cell.colours = foreground + ";" + background + (blink ? ";5" : "");
            if (column < 80) ++column;
            i += length;
        }
    }

    std::vector<shown_cell> cells = std::vector<shown_cell>(25 * 80);
    int row = 1, column = 1;
    bool cursor_shown = true;
    std::string foreground = "39", background = "49";
    bool blink = false;

  private:
    void control(std::string_view parameters, char final) {
        std::vector<std::string> values{""};
        for (char c : parameters) {
            if (c == ';') {
                values.emplace_back();
            } else {
                values.back() += c;
            }
        }
        if (final == 'H') {
            row = values[0].empty() ? 1 : std::stoi(values[0]);
            column = values.size() < 2 ? 1 : std::stoi(values[1]);
        } else if (final == 'J') {
            ASSERT_EQ(parameters, "2");
            for (auto& cell : cells) {
                cell.text = " ";
                cell.colours = foreground + ";" + background + (blink ? ";5" : "");
            }
        } else if (final == 'h' || final == 'l') {
            ASSERT_EQ(parameters, "?25");
            cursor_shown = final == 'h';
        } else if (final == 'm') {
            for (std::size_t k = 0; k < values.size(); ++k) {
                const std::string& v = values[k];
                if (v == "0") {
                    foreground = "39", background = "49", blink = false;
                } else if (v == "5") {
                    blink = true;
                } else if (v == "25") {
                    blink = false;
                } else if (v == "38" || v == "48") {
                    std::string colour =
                        v + ":" + values[k + 2] + ":" + values[k + 3] + ":" + values[k + 4];
                    (v == "38" ? foreground : background) = colour;
                    k += 4;
                } else if (v[0] == '4') {
                    background = v;
                } else {
                    foreground = v;
                }
            }
        } else {
            FAIL() << "unexpected control " << final;
        }
    }
};

terminal_picture blank_picture() {
    terminal_picture picture;
    picture.cursor_visible = false;
    return picture;
}

terminal_cell& cell(terminal_picture& picture, int row, int column) {
    return picture.cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
}

std::string colours_of(std::uint8_t attribute, colour_form form) {
    terminal_encoder encoder(form);
    terminal_picture picture = blank_picture();
    cell(picture, 1, 1) = {'x', attribute};
    test_terminal terminal;
    terminal.apply(encoder.encode(picture));
    return terminal.cells[0].colours;
}

}  // namespace

TEST(terminal_encoder, colours_take_the_ansi_numbers_or_the_vga_palette) {
    struct case_row {
        std::uint8_t attribute;
        colour_form form;
        const char* colours;
    };
    for (const auto& row : {
             case_row{0x07, colour_form::ansi_16, "37;40"},
             {0x01, colour_form::ansi_16, "34;40"},    // VGA blue is ANSI 4
             {0x04, colour_form::ansi_16, "31;40"},    // VGA red is ANSI 1
             {0x1E, colour_form::ansi_16, "93;44"},    // yellow on blue
             {0x6B, colour_form::ansi_16, "96;43"},    // light cyan on brown
             {0x3C, colour_form::ansi_16, "91;46"},    // light red on cyan
             {0xD9, colour_form::ansi_16, "94;45;5"},  // blinking light blue on magenta
             {0x06, colour_form::truecolor, "38:170:85:0;48:0:0:0"},  // brown
             {0x78, colour_form::truecolor, "38:85:85:85;48:170:170:170"},
             {0x1F, colour_form::truecolor, "38:255:255:255;48:0:0:170"},
         }) {
        EXPECT_EQ(colours_of(row.attribute, row.form), row.colours)
            << std::hex << int{row.attribute};
    }
}

TEST(terminal_encoder, characters_are_shown_as_unicode) {
    struct case_row {
        std::uint8_t code;
        const char* text;
    };
    for (const auto& row : {case_row{'A', "A"},
                            {0x00, " "},
                            {0x01, "\u263A"},
                            {0x18, "\u2191"},
                            {0x19, "\u2193"},
                            {0x7F, "\u2302"},
                            {0xB1, "\u2592"},
                            {0xB2, "\u2593"},
                            {0xC9, "\u2554"},
                            {0xCD, "\u2550"},
                            {0xBC, "\u255D"},
                            {0xE1, "\u00DF"},
                            {0xFF, "\u00A0"}}) {
        EXPECT_EQ(cp437_to_utf8(row.code), row.text) << int{row.code};
        EXPECT_EQ(cp437_from_unicode(U'A'), 'A');
    }
    EXPECT_EQ(cp437_from_unicode(0x2592), 0xB1);
    EXPECT_EQ(cp437_from_unicode(0x4E2D), std::nullopt);
}

TEST(terminal_encoder, terminal_shows_the_picture_after_any_sequence_of_changes) {
    std::mt19937 random(7);
    for (const colour_form form : {colour_form::ansi_16, colour_form::truecolor}) {
        std::vector<std::string> expected_colours;
        for (int attribute = 0; attribute < 256; ++attribute) {
            expected_colours.push_back(colours_of(static_cast<std::uint8_t>(attribute), form));
        }
        terminal_encoder encoder(form);
        test_terminal terminal;
        terminal_picture picture = blank_picture();
        for (int round = 0; round < 40; ++round) {
            const int changes = round == 0 ? 2000 : static_cast<int>(random() % 60);
            for (int k = 0; k < changes; ++k) {
                auto& changed = picture.cells[random() % picture.cells.size()];
                changed.code = static_cast<std::uint8_t>(random() % 256);
                changed.attribute = static_cast<std::uint8_t>(random() % 256);
            }
            picture.cursor_visible = random() % 2 == 0;
            picture.cursor_row = static_cast<int>(1 + random() % 25);
            picture.cursor_column = static_cast<int>(1 + random() % 80);
            if (round == 20) {
                encoder.forget();
                terminal = test_terminal{};
            }
            terminal.apply(encoder.encode(picture));
            for (std::size_t i = 0; i < picture.cells.size(); ++i) {
                ASSERT_EQ(terminal.cells[i].text, cp437_to_utf8(picture.cells[i].code))
                    << "round " << round << " cell " << i;
                ASSERT_EQ(terminal.cells[i].colours, expected_colours[picture.cells[i].attribute])
                    << "round " << round << " cell " << i;
            }
            ASSERT_EQ(terminal.cursor_shown, picture.cursor_visible);
            if (picture.cursor_visible) {
                ASSERT_EQ(terminal.row, picture.cursor_row);
                ASSERT_EQ(terminal.column, picture.cursor_column);
            }
        }
    }
}

TEST(terminal_encoder, sends_nothing_for_an_unchanged_picture_and_little_for_one_cell) {
    terminal_encoder encoder(colour_form::ansi_16);
    terminal_picture picture = blank_picture();
    cell(picture, 3, 3) = {'a', 0x1F};
    encoder.encode(picture);
    EXPECT_EQ(encoder.encode(picture), "");
    cell(picture, 10, 20) = {'b', 0x1F};
    EXPECT_EQ(encoder.encode(picture), "\x1b[10;20Hb");
    cell(picture, 10, 21) = {'c', 0x17};
    EXPECT_EQ(encoder.encode(picture), "\x1b[37mc");
}
