// QUELTA run headless on a temporary DOS machine with its answers scripted: the backup copy made
// first, the questions asked again after a refused answer, and the "title.usr" each answer pair
// gives, or the stop with "Illegal function call".
#include "title_maker/title_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/command_runner.h"
#include "platform/graphics_screen.h"
#include "platform/line_input.h"
#include "platform/testing/temporary_dos_machine.h"
#include "test_support/files.h"
#include "title_maker/tests/title_file.h"

namespace {

// Each test feeds typed answers to run_quelta, which runs the program to its thrown end and hands
// that end back as a value; the test then checks the console text and the bytes left on the
// temporary drive. The fixture's command runner does the backup there, so title.old can be checked
// as well. Files stay on the drive between runs of one test, which the backup tests rely on.
// Pixels are read from the saved strip and compared with another run or with a system font.
const std::string four_characters = "显示汉字";

// A temporary machine whose command interpreter is a stand-in that notes each line and, for the
// backup line, copies "title.usr" to "title.old" when there is one.
class title_capture_run : public ::testing::Test {
  protected:
    void SetUp() override {
        replace_command_runner([this](std::string_view line) {
            command_lines.emplace_back(line);
            // The console is noted at the moment of the command, so a test can tell whether a
            // question was printed before the backup.
            console_when_backed_up = headless_console_output();
            // A folder named title.usr is passed over, so in the test that puts one there the
            // failure comes from the save and not from this copy.
            if (line == "copy title.usr title.old>nul" &&
                std::filesystem::is_regular_file(machine.c_drive / "title.usr")) {
                write("title.old", read("title.usr"));
            }
        });
    }
    // The runner holds a pointer to this fixture, so it is taken out before the fixture is
    // destroyed.
    void TearDown() override { replace_command_runner({}); }

    // Runs QUELTA to its end on this test's drive C: with these typed answers.
    program_ended run_quelta(std::vector<std::string> answers) {
        start_headless({});
        set_headless_console_lines(std::move(answers));
        try {
            // Success and failure both arrive here as a thrown program_ended; the exit code and
            // failure message tell them apart.
            run_title_capture();
        } catch (const program_ended& ended) {
            return ended;
        }
    }

    bool exists(const std::string& name) const {
        return std::filesystem::exists(machine.c_drive / name);
    }
    std::string read(const std::string& name) const {
        return test_support::read_file(machine.c_drive / name);
    }
    void write(const std::string& name, const std::string& bytes) const {
        test_support::write_file(machine.c_drive / name, bytes);
    }

    temporary_dos_machine machine;
    std::vector<std::string> command_lines;
    // The starting text differs from an empty console, so a backup that never ran cannot pass for
    // one that ran before any output.
    std::string console_when_backed_up = "(not run)";
};

// The 16x16 glyph of a code point in the system's unifont, as 16 rows of 16 bits (bit 15 the
// leftmost pixel); empty when the font or the glyph is missing.
std::vector<unsigned> unifont_glyph(const std::string& code_point) {
    std::ifstream font("/usr/share/unifont/unifont.hex");
    std::string line;
    while (std::getline(font, line)) {
        // The colon is part of the match, so a longer code point that starts with the same digits
        // is not taken; the digits must be upper case as in the font file.
        if (line.rfind(code_point + ":", 0) != 0) continue;
        const std::string bits = line.substr(code_point.size() + 1);
        // 16 rows of 4 hex digits make 64; a narrower glyph has fewer digits and counts as
        // missing.
        if (bits.size() != 64) return {};
        std::vector<unsigned> rows;
        for (int row = 0; row < 16; ++row)
            rows.push_back(std::stoul(bits.substr(row * 4, 4), {}, 16));
        return rows;
    }
    return {};
}

// The seven bytes before the record, with the length low byte first: 288 is 0x0120, stored as
// 0x20, 0x01. They are listed one by one because a string literal read as a C string would end at
// the first zero byte.
std::string header(std::uint16_t length) {
    return std::string{'\xFD',
                       0x00,
                       0x10,
                       0x00,
                       0x00,
                       static_cast<char>(length & 0xFF),
                       static_cast<char>(length >> 8)};
}

}  // namespace

TEST_F(title_capture_run, backs_up_first_then_asks_and_saves) {
    const program_ended ended = run_quelta({four_characters, "12"});
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(ended.failure_message, "");
    EXPECT_EQ(command_lines, std::vector<std::string>{"copy title.usr title.old>nul"});
    EXPECT_EQ(console_when_backed_up, "");
    EXPECT_EQ(headless_console_output(), "显示汉字? 显示汉字\n色彩12\n");
    EXPECT_TRUE(graphics_mode_selected());
}

TEST_F(title_capture_run, strip_sizes_follow_the_title_length) {
    struct case_row {
        std::string title_answer;
        std::size_t file_size;
        int width;
    };
    // Widths are the title's pixels plus one column: four characters of 16 give 65. Each row takes
    // 4 bytes per started group of 8 pixels, so 65 pixels need 36 bytes; 17 rows and 4 bytes of
    // width and height make 616, four times that is 2464, and the 7 header bytes bring the file to
    // 2471.
    for (const auto& row : {
             case_row{"", 295, 1},
             {"A", 567, 9},
             {four_characters, 2471, 65},
             {std::string(79, 'W'), 21783, 633},  // the longest title: x up to 632
         }) {
        ASSERT_EQ(run_quelta({row.title_answer, "15"}).exit_code, 0) << row.title_answer;
        const std::string file = read("title.usr");
        ASSERT_EQ(file.size(), row.file_size) << row.title_answer;
        const auto length = static_cast<std::uint16_t>(row.file_size - 7);
        EXPECT_EQ(file.substr(0, 7), header(length));
        EXPECT_EQ(strip_width(file), row.width);
        EXPECT_EQ(strip_height(file), 17);
        // The record is followed by three times its size in zero bytes.
        const std::size_t record = length / 4;
        // Taking everything to the end of the file checks the length of the zero tail as well as
        // its content.
        EXPECT_EQ(file.substr(7 + record), std::string(3 * record, '\0')) << row.title_answer;
    }
}

TEST_F(title_capture_run, empty_title_saves_one_blank_column) {
    ASSERT_EQ(run_quelta({"", ""}).exit_code, 0);
    const std::string file = read("title.usr");
    ASSERT_EQ(file.size(), 295U);
    // Width 1 and height 17 as two low-byte-first words; the explicit count of 4 keeps the zero
    // bytes in the string.
    EXPECT_EQ(file.substr(0, 11), header(288) + std::string("\x01\x00\x11\x00", 4));
    EXPECT_EQ(file.substr(11), std::string(284, '\0'));
}

TEST_F(title_capture_run, chinese_title_is_drawn_in_the_rounded_colour) {
    ASSERT_EQ(run_quelta({four_characters, "15"}).exit_code, 0);
    const std::string white = read("title.usr");
    expect_title_drawn(white, 4, 15);
    struct case_row {
        std::string colour_answer;
        int colour;
    };
    // Halves go to the even neighbour: 7.5 gives 8 but 6.5 gives 6, and -0.5 gives 0, which is
    // still a colour. A bare & means octal, as &O does, so &o11 is 9.
    for (const auto& row : {case_row{"7.5", 8},
                            {"6.5", 6},
                            {"&HC", 12},
                            {"&o11", 9},
                            {"&3", 3},
                            {"-0.5", 0},
                            {"", 0},
                            {"15.49", 15}}) {
        ASSERT_EQ(run_quelta({four_characters, row.colour_answer}).exit_code, 0);
        const std::string file = read("title.usr");
        ASSERT_EQ(file.size(), 2471U);
        // The same glyph pixels as in white, now in the colour; all else colour 0.
        for (int y = 0; y < 17; ++y) {
            for (int x = 0; x < 65; ++x) {
                // The white run serves as the mask: where it has 15 the new colour must stand. For
                // colour 0 the whole strip must therefore be 0.
                const int expected = strip_pixel(white, x, y) == 15 ? row.colour : 0;
                ASSERT_EQ(strip_pixel(file, x, y), expected)
                    << row.colour_answer << " at " << x << ',' << y;
            }
        }
    }
}

TEST_F(title_capture_run, each_character_is_its_own_glyph_from_the_font) {
    // 显 示 汉 字 are U+663E U+793A U+6C49 U+5B57.
    const std::vector<std::string> code_points = {"663E", "793A", "6C49", "5B57"};
    ASSERT_EQ(run_quelta({four_characters, "13"}).exit_code, 0);
    const std::string file = read("title.usr");
    for (std::size_t character = 0; character < code_points.size(); ++character) {
        const std::vector<unsigned> glyph = unifont_glyph(code_points[character]);
        if (glyph.empty()) GTEST_SKIP() << "no unifont glyph for U+" << code_points[character];
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Bit 15 is the leftmost pixel, so column x is bit 15 - x.
                const int expected = (glyph[y] >> (15 - x)) & 1 ? 13 : 0;
                // Characters lie side by side, 16 columns each: the third one (index 2) starts at
                // column 32.
                const int at = 16 * static_cast<int>(character) + x;
                ASSERT_EQ(strip_pixel(file, at, y), expected)
                    << "U+" << code_points[character] << " at " << x << ',' << y;
            }
        }
    }
}

TEST_F(title_capture_run, refused_answers_are_asked_again) {
    // The first two answers are refused as titles and the third is taken; "red", "7," and "汉€" are
    // then refused as colours, without the title being asked for again.
    ASSERT_EQ(run_quelta({"a,b", "\"a,b\" c", "  \"a,b\"  ", "red", "7,", "汉€", "5"}).exit_code,
              0);
    EXPECT_EQ(headless_console_output(),
              "显示汉字? a,b\n\nRedo from start\n"
              "显示汉字? \"a,b\" c\n\nRedo from start\n"
              "显示汉字?   \"a,b\"  \n"
              "色彩red\n\nRedo from start\n"
              "色彩7,\n\nRedo from start\n"
              "色彩汉€\n\nRedo from start\n"
              "色彩5\n");
    // Three characters of 8 pixels and the extra column: 3 * 8 + 1 = 25.
    EXPECT_EQ(strip_width(read("title.usr")), 25);  // "a,b" without its quotes
}

TEST_F(title_capture_run, titles_that_cannot_be_held_are_refused) {
    const std::string too_long(80, 'x');
    // The first title is one byte over the limit of 79; the second has a character with no GB2312
    // form.
    ASSERT_EQ(run_quelta({too_long, "汉€字", "汉字", "1"}).exit_code, 0);
    EXPECT_EQ(headless_console_output(),
              "显示汉字? " + too_long +
                  "\n\nRedo from start\n显示汉字? 汉€字\n\nRedo from start\n" +
                  "显示汉字? 汉字\n色彩1\n");
    EXPECT_EQ(strip_width(read("title.usr")), 33);
}

TEST_F(title_capture_run, colour_outside_the_palette_stops_after_the_backup) {
    // These are valid numbers, so they are not asked again but stop the program. The nearest
    // misses are 15.5, which rounds to 16, and -0.6, which rounds to -1; 1e60 is read as infinity.
    for (const std::string colour : {"15.5", "16", "-0.6", "-1", "&H10", "1e30", "1e60"}) {
        write("title.usr", "previous");
        // Removing the last round's backup makes the check below prove that this run made its own.
        std::filesystem::remove(machine.c_drive / "title.old");
        const program_ended ended = run_quelta({four_characters, colour});
        EXPECT_EQ(ended.failure_message, "Illegal function call") << colour;
        EXPECT_NE(ended.exit_code, 0);
        EXPECT_EQ(read("title.old"), "previous") << colour;
        EXPECT_EQ(read("title.usr"), "previous") << colour;
    }
    std::filesystem::remove(machine.c_drive / "title.usr");
    std::filesystem::remove(machine.c_drive / "title.old");
    // An empty title does not excuse a bad colour, and with no earlier title.usr there is nothing
    // to back up.
    EXPECT_EQ(run_quelta({"", "15.5"}).failure_message, "Illegal function call");
    EXPECT_FALSE(exists("title.usr"));
    EXPECT_FALSE(exists("title.old"));
}

TEST_F(title_capture_run, a_second_run_keeps_the_first_title_as_title_old) {
    ASSERT_EQ(run_quelta({four_characters, "4"}).exit_code, 0);
    const std::string first = read("title.usr");
    // The empty title gives a file of another size, 295 bytes against 2471, so the new strip
    // cannot be mistaken for the first.
    ASSERT_EQ(run_quelta({"", "2"}).exit_code, 0);
    EXPECT_EQ(read("title.old"), first);
    EXPECT_EQ(read("title.usr").size(), 295U);
}

TEST_F(title_capture_run, a_title_usr_that_cannot_be_written_stops_with_the_dos_message) {
    // A folder under the file's name makes the save fail whatever rights the test runs with.
    std::filesystem::create_directories(machine.c_drive / "title.usr");
    const program_ended ended = run_quelta({four_characters, "3"});
    EXPECT_EQ(ended.failure_message, "Path/File access error");
    EXPECT_NE(ended.exit_code, 0);
    EXPECT_TRUE(std::filesystem::is_directory(machine.c_drive / "title.usr"));
}
