// The platform in a real terminal: the probe program runs in a private tmux server (80x25, no
// status line, escape-time 10); keys and mouse reports typed into the pane come back decoded,
// the pane's cells and colours match the picture, and every way out gives the terminal back.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/display/terminal_cp437.h"
#include "test_support/files.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"
#include "test_support/tmux_server.h"
#include "test_support/wait_until.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How long a wait for the probe may take: long enough for a loaded machine, only there to end a
// hung probe's test.
constexpr std::chrono::milliseconds patience = test_support::hang_limit;

std::string run(const std::string& command) {
    return test_support::command_output(command);
}

using test_support::read_file;

std::string quoted(const std::string& text) {
    return test_support::shell_quoted(text);
}

// One cell of the pane as capture-pane -e shows it.
struct pane_cell {
    std::string text;
    std::string foreground = "39";
    std::string background = "49";
    bool blink = false;
};

std::vector<std::vector<pane_cell>> parse_capture(const std::string& capture) {
    std::vector<std::vector<pane_cell>> rows(1);
    pane_cell pen;
    for (std::size_t i = 0; i < capture.size();) {
        const char c = capture[i];
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7E)) ++end;
            if (end < capture.size() && capture[end] == 'm') {
                std::vector<std::string> values{""};
                for (std::size_t k = i + 2; k < end; ++k) {
                    if (capture[k] == ';') {
                        values.emplace_back();
                    } else {
                        values.back() += capture[k];
                    }
                }
                for (std::size_t k = 0; k < values.size(); ++k) {
                    const std::string& v = values[k];
                    if (v.empty() || v == "0") {
                        pen = pane_cell{};
                    } else if (v == "5") {
                        pen.blink = true;
                    } else if ((v == "38" || v == "48") && k + 1 < values.size()) {
                        std::string colour = v;
                        const std::size_t count = values[k + 1] == "2" ? 4 : 2;
                        for (std::size_t n = 1; n <= count && k + n < values.size(); ++n) {
                            colour += ":" + values[k + n];
                        }
                        (v == "38" ? pen.foreground : pen.background) = colour;
                        k += count;
                    } else if (v[0] == '4' || (v.size() == 3 && v.starts_with("10"))) {
                        pen.background = v;
                    } else if (v[0] == '3' || v[0] == '9') {
                        pen.foreground = v;
                    }
                }
            }
            i = end + 1;
        } else {
            std::size_t length = 1;
            const auto lead = static_cast<unsigned char>(c);
            if (lead >= 0xF0) {
                length = 4;
            } else if (lead >= 0xE0) {
                length = 3;
            } else if (lead >= 0xC0) {
                length = 2;
            }
            pane_cell cell = pen;
            cell.text = capture.substr(i, length);
            rows.back().push_back(cell);
            i += length;
        }
    }
    return rows;
}

class probe_in_tmux {
  public:
    // The probe runs under `sh -c`, or typed at an interactive bash with job control.
    explicit probe_in_tmux(const std::string& environment = "", bool interactive_shell = false) {
        // The test's own folder in the socket's name: a server left by an earlier run whose
        // process had the same number is never taken for this one.
        server_ = std::make_unique<test_support::tmux_server>(
            "zoki-probe-" + std::to_string(::getpid()) + "-" + directory_.filename().string());
        std::ofstream(directory_ / "tmux.conf") << "set -g status off\nset -g escape-time 10\n";
        const std::string probe = std::string(ZOKI_BUILD_DIRECTORY) + "/tests/terminal_probe";
        const std::string script =
            "ulimit -c 0; " + environment + " PROBE_LOG=" + (directory_ / "log").string() +
            " PROBE_PID_FILE=" + (directory_ / "pid").string() +
            " PROBE_MODEL=" + (directory_ / "model").string() + " " + probe + "; echo $? > " +
            (directory_ / "status").string() + "; stty -a > " + (directory_ / "stty").string() +
            "; exec sleep 600";
        if (interactive_shell) {
            run(tmux() + " -f " + (directory_ / "tmux.conf").string() +
                " new-session -d -x 80 -y 25 -s probe " +
                quoted("env PS1='$ ' HISTFILE=" + (directory_ / "history").string() +
                       " bash --norc --noprofile -i"));
            // Only the probe: a stopped job would let the shell run what follows it.
            run(tmux() + " send-keys -t probe -l " +
                quoted(environment + " PROBE_LOG=" + (directory_ / "log").string() +
                       " PROBE_PID_FILE=" + (directory_ / "pid").string() + " " + probe));
            run(tmux() + " send-keys -t probe Enter");
        } else {
            run(tmux() + " -f " + (directory_ / "tmux.conf").string() +
                " new-session -d -x 80 -y 25 -s probe " + quoted("sh -c " + quoted(script)));
        }
        started_ = wait_for_log("READY");
    }

    ~probe_in_tmux() { server_->stop(); }

    bool started() const { return started_; }
    std::string tmux() const { return server_->command(); }

    void send_keys(const std::string& keys) { run(tmux() + " send-keys -t probe " + keys); }
    void send_bytes(const std::string& bytes) {
        std::string hex;
        char buffer[4];
        for (const char c : bytes) {
            std::snprintf(buffer, sizeof buffer, "%02x ", static_cast<unsigned char>(c));
            hex += buffer;
        }
        run(tmux() + " send-keys -t probe -H " + hex);
    }

    std::string format(const std::string& what) {
        std::string value = run(tmux() + " display -p -t probe " + quoted(what));
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    std::string capture() { return run(tmux() + " capture-pane -p -e -t probe"); }

    std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        std::istringstream in(read_file(directory_ / "log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    bool wait_for_log(const std::string& line, std::chrono::milliseconds limit = patience) {
        for (auto waited = 0ms; waited < limit; waited += 10ms) {
            for (const auto& logged : log_lines()) {
                if (logged == line) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The lines logged after the first `skip`, once `count` of them arrived (or time ran out).
    std::vector<std::string> wait_for_lines(std::size_t skip, std::size_t count) {
        for (auto waited = 0ms; waited < patience; waited += 10ms) {
            auto lines = log_lines();
            if (lines.size() >= skip + count) {
                return std::vector<std::string>(lines.begin() + static_cast<long>(skip),
                                                lines.end());
            }
            std::this_thread::sleep_for(10ms);
        }
        auto lines = log_lines();
        return std::vector<std::string>(
            lines.begin() + static_cast<long>(std::min(skip, lines.size())), lines.end());
    }

    pid_t pid() { return static_cast<pid_t>(std::atoi(read_file(directory_ / "pid").c_str())); }

    // True once the shell has noted what stty says after the probe ended.
    bool ended() {
        std::error_code error;
        return fs::file_size(directory_ / "stty", error) > 0 && !error;
    }

    // The probe's exit status once the shell recorded it, and what stty said afterwards.
    std::string wait_for_end(std::chrono::milliseconds limit = patience) {
        for (auto waited = 0ms; waited < limit; waited += 10ms) {
            if (ended()) break;
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(50ms);
        std::string status = read_file(directory_ / "status");
        while (!status.empty() && status.back() == '\n') status.pop_back();
        return status;
    }

    std::string stty() { return read_file(directory_ / "stty"); }
    std::string model() { return read_file(directory_ / "model"); }

  private:
    std::unique_ptr<test_support::tmux_server> server_;
    test_support::temporary_folder folder_{"zoki-probe"};
    fs::path directory_ = folder_.path();
    bool started_ = false;
};

bool tmux_available() {
    return test_support::have_program("tmux");
}

#define START_PROBE(name, ...)                                      \
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed"; \
    probe_in_tmux name{__VA_ARGS__};                                \
    ASSERT_TRUE(name.started()) << "the probe did not start";

// VGA colour numbers as the pane shows them with 16 colours.
const char* ansi_foreground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                   "90", "94", "92", "96", "91", "95", "93", "97"};
const char* ansi_background[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};

}  // namespace

TEST(terminal_e2e, keys_arrive_decoded) {
    START_PROBE(probe);
    const std::size_t before = probe.log_lines().size();
    probe.send_keys("Up Down Left Right");
    probe.send_keys("Escape");
    // A lone Esc is told from the start of a longer sequence by the pause after it: the next
    // keys go only once it has been read as Esc.
    ASSERT_TRUE(probe.wait_for_log("KEY 1b")) << "Esc was not read";
    probe.send_keys("BSpace Enter C-j x Home End PageUp PageDown DC F1 F12");
    const std::vector<std::string> expected = {"KEY 00 48", "KEY 00 50", "KEY 00 4b", "KEY 00 4d",
                                               "KEY 1b",    "KEY 08",    "KEY 0d",    "KEY 0d",
                                               "KEY 78",    "KEY 00 47", "KEY 00 4f", "KEY 00 49",
                                               "KEY 00 51", "KEY 00 53", "KEY 00 3b", "KEY 00 86"};
    std::vector<std::string> keys;
    for (const auto& line : probe.wait_for_lines(before, expected.size())) {
        if (line.starts_with("KEY")) keys.push_back(line);
    }
    EXPECT_EQ(keys, expected);
}

TEST(terminal_e2e, esc_then_up_in_one_burst_is_two_keys) {
    START_PROBE(probe);
    const std::size_t before = probe.log_lines().size();
    probe.send_bytes("\x1b\x1b[A");
    EXPECT_EQ(probe.wait_for_lines(before, 2), (std::vector<std::string>{"KEY 1b", "KEY 00 48"}));
}

TEST(terminal_e2e, mouse_reports_give_buttons_and_cell_coordinates) {
    START_PROBE(probe);
    EXPECT_EQ(probe.format("#{mouse_any_flag} #{mouse_sgr_flag}"), "1 1");
    const std::size_t before = probe.log_lines().size();
    probe.send_bytes("\x1b[<35;12;7M");  // motion, no button, column 12 row 7
    ASSERT_TRUE(probe.wait_for_log("MOUSE 0 88 48"));
    probe.send_bytes("\x1b[<0;12;7M");  // left press
    ASSERT_TRUE(probe.wait_for_log("MOUSE 1 88 48"));
    probe.send_bytes("\x1b[<32;25;16M");  // drag to column 25, row 16
    ASSERT_TRUE(probe.wait_for_log("MOUSE 1 192 120"));
    probe.send_bytes("\x1b[<0;25;16m");  // release
    ASSERT_TRUE(probe.wait_for_log("MOUSE 0 192 120"));
    probe.send_bytes("\x1b[<2;1;25M");  // right press on row 25
    ASSERT_TRUE(probe.wait_for_log("MOUSE 2 0 192"));
    EXPECT_EQ(probe.wait_for_lines(before, 5),
              (std::vector<std::string>{"MOUSE 0 88 48", "MOUSE 1 88 48", "MOUSE 1 192 120",
                                        "MOUSE 0 192 120", "MOUSE 2 0 192"}));
}

TEST(terminal_e2e, pane_shows_the_cells_and_colours_of_the_picture) {
    START_PROBE(probe);
    const auto rows = parse_capture(probe.capture());
    ASSERT_GE(rows.size(), 5U);
    std::string title;
    for (std::size_t i = 0; i < 5 && i < rows[0].size(); ++i) title += rows[0][i].text;
    EXPECT_EQ(title, "PROBE");
    EXPECT_EQ(rows[0][0].foreground, "97");
    EXPECT_EQ(rows[0][0].background, "46");
    ASSERT_GE(rows[2].size(), 16U);
    for (int colour = 0; colour < 16; ++colour) {
        const pane_cell& cell = rows[2][static_cast<std::size_t>(colour)];
        EXPECT_EQ(cell.text, std::string(1, static_cast<char>('a' + colour)));
        EXPECT_EQ(cell.foreground, ansi_foreground[colour]) << "colour " << colour;
        EXPECT_EQ(cell.background, ansi_background[(colour + 1) % 8]) << "colour " << colour;
    }
    std::string symbols;
    for (std::size_t i = 0; i < 13 && i < rows[3].size(); ++i) symbols += rows[3][i].text;
    EXPECT_EQ(symbols, "\u2593\u2592\u2554\u2550\u2557\u2551\u255A\u255D\u2191\u2193\u263A\u2302 ");
    EXPECT_EQ(rows[3][0].foreground, "93");
    EXPECT_EQ(rows[3][0].background, "41");
    ASSERT_GE(rows[4].size(), 1U);
    EXPECT_TRUE(rows[4][0].blink);
    EXPECT_EQ(rows[4][0].foreground, "31");
    EXPECT_EQ(rows[4][0].background, "43");
    EXPECT_EQ(probe.format("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 4,19");
    EXPECT_EQ(probe.format("#{alternate_on}"), "1");
}

TEST(terminal_e2e, truecolor_terminal_gets_the_vga_palette) {
    START_PROBE(probe, "COLORTERM=truecolor");
    const auto rows = parse_capture(probe.capture());
    ASSERT_GE(rows.size(), 3U);
    ASSERT_GE(rows[2].size(), 16U);
    EXPECT_EQ(rows[2][6].foreground, "38:2:170:85:0");  // brown
    EXPECT_EQ(rows[2][9].foreground, "38:2:85:85:255");
    EXPECT_EQ(rows[2][9].background, "48:2:0:170:0");  // green
}

TEST(terminal_e2e, terminal_is_given_back_on_every_way_out) {
    struct case_row {
        const char* name;
        int signal_number;   // sent to the probe, or 0
        const char* keys;    // typed instead
        const char* status;  // as the shell reports it
    };
    for (const auto& c : {case_row{"SIGTERM", SIGTERM, "", "143"},
                          {"SIGHUP", SIGHUP, "", "129"},
                          {"SIGINT", SIGINT, "", "130"},
                          {"crash", 0, "c", "139"},
                          {"normal end", 0, "q", "0"},
                          {"failure report", 0, "f", "1"}}) {
        START_PROBE(probe);
        EXPECT_EQ(probe.format("#{alternate_on} #{mouse_any_flag}"), "1 1") << c.name;
        if (c.signal_number != 0) {
            ::kill(probe.pid(), c.signal_number);
        } else {
            probe.send_keys(c.keys);
        }
        if (std::string(c.keys) == "f") {
            ASSERT_TRUE(probe.wait_for_log("KEY 66"));
            std::string screen;
            for (auto waited = 0ms; waited < patience; waited += 10ms) {
                screen = run(probe.tmux() + " capture-pane -p -t probe");
                if (screen.find("Hit any key to return to system") != std::string::npos) break;
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_NE(screen.find("File not found in probe"), std::string::npos) << screen;
            EXPECT_NE(screen.find("Hit any key to return to system"), std::string::npos);
            // Keys typed in the report's short pause are dropped, and nothing shows when it is
            // over: type again until the probe ends, as a user would.
            for (auto waited = 0ms; waited < patience && !probe.ended(); waited += 500ms) {
                probe.send_keys("z");
                probe.wait_for_end(500ms);
            }
        }
        EXPECT_EQ(probe.wait_for_end(), c.status) << c.name;
        EXPECT_EQ(probe.format("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} "
                               "#{mouse_standard_flag} #{cursor_flag}"),
                  "0 0 0 0 1")
            << c.name;
        const std::string stty = probe.stty();
        EXPECT_NE(stty.find(" echo "), std::string::npos) << c.name << "\n" << stty;
        EXPECT_NE(stty.find(" icanon "), std::string::npos) << c.name << "\n" << stty;
        EXPECT_NE(stty.find(" icrnl "), std::string::npos) << c.name << "\n" << stty;
    }
}

TEST(terminal_e2e, suspend_gives_the_terminal_back_and_continue_redraws) {
    // Ctrl-Z at a job-control shell, then "fg", as a user does it.
    if (run("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
    START_PROBE(probe, "", true);
    probe.send_keys("C-z");
    const bool left = test_support::wait_until(
        [&] { return probe.format("#{alternate_on} #{mouse_any_flag}") == "0 0"; }, patience);
    EXPECT_TRUE(left) << "still in the alternate screen while stopped";
    // "fg" is typed once the shell has the terminal again and told of the stopped job.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return probe.capture().find("Stopped") != std::string::npos; }, patience))
        << probe.capture();
    probe.send_keys("fg Enter");
    const bool back = test_support::wait_until(
        [&] {
            return probe.format("#{alternate_on} #{mouse_any_flag}") == "1 1" &&
                   probe.capture().find("PROBE") != std::string::npos;
        },
        patience);
    EXPECT_TRUE(back) << probe.capture();
    const std::size_t before = probe.log_lines().size();
    probe.send_keys("Up");  // keys still decoded after the return
    EXPECT_EQ(probe.wait_for_lines(before, 1), std::vector<std::string>{"KEY 00 48"});
    probe.send_keys("q");
    EXPECT_TRUE(test_support::wait_until(
        [&] { return probe.format("#{alternate_on} #{mouse_any_flag}") == "0 0"; }, patience));
}

TEST(terminal_e2e, a_small_terminal_gets_a_message_until_it_is_large_enough) {
    START_PROBE(probe);
    run(probe.tmux() + " resize-window -t probe -x 70 -y 20");
    // The pane may be looked at while the message is still being written: its last words are
    // waited for.
    std::string screen;
    test_support::wait_until(
        [&] {
            screen = run(probe.tmux() + " capture-pane -p -t probe");
            return screen.find("Please enlarge it.") != std::string::npos;
        },
        patience);
    EXPECT_NE(screen.find("at least 80 x 25"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nthis one is 70 x 20. Please enlarge it."), std::string::npos)
        << screen;  // whole words on each line
    EXPECT_EQ(screen.find("PROBE"), std::string::npos) << screen;
    run(probe.tmux() + " resize-window -t probe -x 80 -y 25");
    test_support::wait_until(
        [&] {
            screen = run(probe.tmux() + " capture-pane -p -t probe");
            return screen.find("PROBE") != std::string::npos &&
                   screen.find("at least 80 x 25") == std::string::npos;
        },
        patience);
    EXPECT_NE(screen.find("PROBE"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("at least 80 x 25"), std::string::npos) << screen;
}

TEST(terminal_e2e, a_page_never_shown_full_screen_is_left_as_lines) {
    // No key read, no terminal taken: what was written stays behind as plain lines, as on DOS.
    const std::string probe = std::string(ZOKI_BUILD_DIRECTORY) + "/tests/terminal_probe";
    EXPECT_EQ(run(probe + " lines < /dev/null"), "first line \u263A\n\n    third\n");
}

TEST(terminal_e2e, without_a_terminal_keys_come_from_the_input_and_its_end_ends_a_report) {
    const std::string probe = std::string(ZOKI_BUILD_DIRECTORY) + "/tests/terminal_probe";
    const test_support::temporary_folder folder("zoki-probe");
    const fs::path& directory = folder.path();
    // "f" starts the failure report; the input then ends, which counts as the key it waits for.
    const std::string command = "printf 'af' | PROBE_LOG=" + (directory / "log").string() + " " +
                                probe + " > " + (directory / "out").string() +
                                " 2>/dev/null; echo $?";
    EXPECT_EQ(run(command), "1\n");
    EXPECT_EQ(read_file(directory / "log"), "READY\nKEY 61\nKEY 66\n");
    EXPECT_NE(read_file(directory / "out").find("File not found in probe"), std::string::npos);
}

TEST(terminal_e2e, every_cell_of_the_pane_matches_the_model) {
    for (const char* colorterm : {"", "COLORTERM=truecolor"}) {
        START_PROBE(probe, colorterm);
        const auto rows = parse_capture(run(probe.tmux() + " capture-pane -p -e -N -t probe"));
        const std::string model = probe.model();
        ASSERT_EQ(model.size(), 25U * (80 * 4 + 1));
        static constexpr const char* palette[16] = {
            "0:0:0",     "0:0:170",     "0:170:0",    "0:170:170",  "170:0:0",   "170:0:170",
            "170:85:0",  "170:170:170", "85:85:85",   "85:85:255",  "85:255:85", "85:255:255",
            "255:85:85", "255:85:255",  "255:255:85", "255:255:255"};
        int mismatches = 0;
        for (std::size_t row = 0; row < 25; ++row) {
            ASSERT_LT(row, rows.size());
            ASSERT_EQ(rows[row].size(), 80U) << "row " << row + 1;
            for (std::size_t column = 0; column < 80; ++column) {
                const std::string entry = model.substr(row * 321 + column * 4, 4);
                const auto code =
                    static_cast<std::uint8_t>(std::stoi(entry.substr(0, 2), nullptr, 16));
                const int attribute = std::stoi(entry.substr(2, 2), nullptr, 16);
                const pane_cell& cell = rows[row][column];
                const int foreground = attribute & 15;
                const int background = (attribute >> 4) & 7;
                std::string want_foreground = ansi_foreground[foreground];
                std::string want_background = ansi_background[background];
                if (*colorterm != 0) {
                    want_foreground = std::string("38:2:") + palette[foreground];
                    want_background = std::string("48:2:") + palette[background];
                }
                const bool same =
                    cell.text == cp437_to_utf8(code) && cell.foreground == want_foreground &&
                    cell.background == want_background && cell.blink == ((attribute & 0x80) != 0);
                if (!same && ++mismatches <= 5) {
                    ADD_FAILURE() << colorterm << " row " << row + 1 << " column " << column + 1
                                  << ": pane '" << cell.text << "' " << cell.foreground << "/"
                                  << cell.background << (cell.blink ? " blink" : "") << ", model "
                                  << entry;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}
