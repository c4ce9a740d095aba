// The terminal input decoder: byte strings in, keys in the key-read form and pointer states out.
#include "machine/input/terminal_input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using clock_type = terminal_input_decoder::clock;

std::string ext(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

// Feeds the bytes at once, lets the Esc wait pass, and returns the keys.
std::vector<std::string> decode_all(std::string_view bytes) {
    terminal_input_decoder decoder;
    const auto start = clock_type::now();
    decoder.feed(bytes, start);
    decoder.expire(start + 20ms);
    std::vector<std::string> keys;
    for (const auto& key : decoder.keys()) keys.push_back(key.key);
    return keys;
}

}  // namespace

TEST(terminal_input_decoder, decodes_keys) {
    struct case_row {
        const char* name;
        std::string bytes;
        std::vector<std::string> keys;
    };
    const case_row cases[] = {
        {"letters queue in order", "ab1", {"a", "b", "1"}},
        {"CR is Enter", "\r", {"\r"}},
        {"LF is Enter", "\n", {"\r"}},
        {"DEL is Backspace", "\x7f", {"\b"}},
        {"BS is Backspace", "\b", {"\b"}},
        {"Tab", "\t", {"\t"}},
        {"lone Esc", "\x1b", {"\x1b"}},
        {"Esc Esc", "\x1b\x1b", {"\x1b", "\x1b"}},
        {"Esc then Up", "\x1b\x1b[A", {"\x1b", ext(72)}},
        {"CSI arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {ext(72), ext(80), ext(75), ext(77)}},
        {"SS3 arrows", "\x1bOA\x1bOB\x1bOD\x1bOC", {ext(72), ext(80), ext(75), ext(77)}},
        {"Home End by CSI, SS3 and tilde",
         "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~",
         {ext(71), ext(79), ext(71), ext(79), ext(71), ext(79)}},
        {"Insert Delete PgUp PgDn",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {ext(82), ext(83), ext(73), ext(81)}},
        {"F1-F4 by SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
        {"F5-F12 by tilde",
         "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {ext(63), ext(64), ext(68), ext(133), ext(134)}},
        {"Linux console F1", "\x1b[[A", {ext(59)}},
        {"Ctrl-Up Ctrl-Left", "\x1b[1;5A\x1b[1;5D", {ext(141), ext(115)}},
        {"Shift-Up is Up", "\x1b[1;2A", {ext(72)}},
        {"Alt-Down", "\x1b[1;3B", {ext(160)}},
        {"Ctrl-PgDn, Shift-F1, Ctrl-F12",
         "\x1b[6;5~\x1b[1;2P\x1b[24;5~",
         {ext(118), ext(84), ext(138)}},
        {"Alt-letter and Alt-digit",
         "\x1bx\x1b"
         "1",
         {ext(45), ext(120)}},
        {"Esc before a non-letter", "\x1b.", {"\x1b", "."}},
        {"Shift-Tab", "\x1b[Z", {ext(15)}},
        {"Ctrl-letter", "\x01", {"\x01"}},
        {"UTF-8 in code page 437", "\xc3\xa9\xe2\x96\x92", {"\x82", "\xb1"}},
        {"UTF-8 outside code page 437 dropped",
         "\xe4\xb8\xad"
         "a",
         {"a"}},
        {"focus reports swallowed", "\x1b[I\x1b[Oa", {"a"}},
        {"status replies swallowed", "\x1b[12;40R\x1b[0n\x1b[?62;22c\x1b[?1003;1$yb", {"b"}},
        {"OSC reply swallowed", "\x1b]11;rgb:0000/0000/0000\x1b\\c", {"c"}},
        {"unknown CSI swallowed", "\x1b[200~d", {"d"}},
        {"Esc [ alone after the wait", "\x1b[", {"\x1b", "["}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.keys) << c.name;
}

TEST(terminal_input_decoder, lone_esc_waits_for_what_follows) {
    terminal_input_decoder decoder;
    const auto start = clock_type::now();
    decoder.feed("\x1b", start);
    decoder.expire(start + 5ms);
    EXPECT_TRUE(decoder.keys().empty()) << "settled before the wait";
    EXPECT_EQ(decoder.deadline(), start + terminal_input_decoder::escape_wait);
    decoder.feed("[", start + 6ms);  // split reads of one sequence
    decoder.feed("B", start + 7ms);
    ASSERT_EQ(decoder.keys().size(), 1U);
    EXPECT_EQ(decoder.keys().front().key, ext(80));
    EXPECT_EQ(decoder.keys().front().raw, "\x1b[B");
    EXPECT_EQ(decoder.deadline(), clock_type::time_point::max());

    decoder.keys().clear();
    decoder.feed("\x1b", start + 10ms);
    decoder.expire(start + 26ms);
    ASSERT_EQ(decoder.keys().size(), 1U);
    EXPECT_EQ(decoder.keys().front().key, "\x1b");
}

TEST(terminal_input_decoder, tracks_the_pointer_across_reports) {
    struct case_row {
        const char* name;
        std::string bytes;
        int buttons, column, row;
    };
    // One decoder across the rows: the button state carries over from report to report.
    const case_row steps[] = {
        {"SGR motion with no button", "\x1b[<35;12;7M", 0, 12, 7},
        {"SGR left press", "\x1b[<0;12;7M", 1, 12, 7},
        {"SGR drag with left", "\x1b[<32;14;8M", 1, 14, 8},
        {"SGR right press while left held", "\x1b[<2;14;8M", 3, 14, 8},
        {"SGR left release", "\x1b[<0;14;8m", 2, 14, 8},
        {"SGR wheel moves only", "\x1b[<64;20;9M", 2, 20, 9},
        {"SGR right release", "\x1b[<2;20;9m", 0, 20, 9},
        {"SGR with Ctrl held", "\x1b[<16;1;1M", 1, 1, 1},
        {"SGR motion reports no buttons", "\x1b[<35;2;2M", 0, 2, 2},
        {"X10 left press", std::string("\x1b[M") + char(32) + char(32 + 80) + char(32 + 25), 1, 80,
         25},
        {"X10 release", std::string("\x1b[M") + char(32 + 3) + char(32 + 5) + char(32 + 6), 0, 5,
         6},
        {"X10 right press", std::string("\x1b[M") + char(32 + 2) + char(33) + char(33), 2, 1, 1},
        {"X10 motion with no button", std::string("\x1b[M") + char(32 + 35) + char(40) + char(41),
         0, 8, 9},
    };
    terminal_input_decoder decoder;
    const auto now = clock_type::now();
    for (const auto& step : steps) {
        decoder.feed(step.bytes, now);
        EXPECT_TRUE(decoder.keys().empty()) << step.name;
        EXPECT_EQ(decoder.pointer().buttons, step.buttons) << step.name;
        EXPECT_EQ(decoder.pointer().column, step.column) << step.name;
        EXPECT_EQ(decoder.pointer().row, step.row) << step.name;
    }
}

TEST(terminal_input_decoder, keys_and_reports_mixed_in_one_read) {
    terminal_input_decoder decoder;
    decoder.feed("a\x1b[<0;3;4M\x1b[Ab\x1b[<0;3;4m", clock_type::now());
    std::vector<std::string> keys;
    std::string raw;
    for (const auto& key : decoder.keys()) {
        keys.push_back(key.key);
        raw += key.raw;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a", ext(72), "b"}));
    EXPECT_EQ(raw, "a\x1b[Ab");  // mouse reports are not typing
    EXPECT_EQ(decoder.pointer().buttons, 0);
    EXPECT_EQ(decoder.pointer().column, 3);
}
