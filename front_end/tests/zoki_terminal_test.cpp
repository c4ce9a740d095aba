// ZOKI end to end in a real terminal: the built zoki in a private tmux server (80x25, no status
// line), with a stand-in extractor "3" that records its arguments and writes a file. The machine
// takes its own tools before anything on C:, so the stand-in sits in the tool folder of a private
// copy of the installed tree (bin/zoki, bin/dos, libexec/zokisuite/3).
// Checks the typical request, the terminal given back on Esc, and the Virtual Disk mapping that
// outlasts a run until the next start removes it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"
#include "test_support/tmux_server.h"
#include "test_support/wait_until.h"

namespace {

namespace fs = std::filesystem;

using test_support::command_output;
using test_support::find_in_any_case;
using test_support::shell_quoted;

bool tool_missing(const char* name) {
    return !test_support::have_program(name);
}

// A private tmux server with one 80x25 pane, and the folders of one test machine.
class terminal_machine {
  public:
    explicit terminal_machine(bool with_stand_in = true) {
        c_drive = root / "c";
        machine_directory = root / "machine";
        fs::create_directories(c_drive);
        std::ofstream(root / "tmux.conf") << "set -g status off\n";
        server = std::make_unique<test_support::tmux_server>(
            "zoki_e2e_" + std::to_string(::getpid()) + "_" + root.filename().string(),
            "-f " + shell_quoted((root / "tmux.conf").string()));
        if (!with_stand_in) return;
        // The private tree: ZOKI finds the interpreter, and the interpreter its tools, beside
        // themselves.
        const fs::path built = fs::path(ZOKI_BUILD_DIRECTORY) / "bin";
        fs::create_directories(root / "tree" / "bin");
        fs::create_directories(root / "tree" / "libexec" / "zokisuite");
        for (const char* program : {"zoki", "dos"}) {
            fs::copy_file(built / program, root / "tree" / "bin" / program);
        }
        zoki_program = root / "tree" / "bin" / "zoki";
        // The stand-in extractor: records its arguments, shows a line, writes a file on C:.
        fs::path stand_in = root / "tree" / "libexec" / "zokisuite" / "3";
        std::ofstream(stand_in) << "#!/bin/sh\n"
                                << "printf '%s\\n' \"$*\" >> "
                                << shell_quoted((root / "record").string()) << "\n"
                                << "echo \"stand-in extractor: $*\"\n"
                                << "echo unpacked > "
                                << shell_quoted((c_drive / "unpacked.txt").string()) << "\n"
                                << "sleep 1\n";
        fs::permissions(stand_in, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    }
    ~terminal_machine() { server->stop(); }

    std::string tmux(const std::string& arguments) const {
        return command_output(server->command() + " " + arguments + " 2>&1");
    }

    std::string environment() const {
        return "env -u DOSSESSION -u DOSDRIVE_C DOSMACHINE=" +
               shell_quoted(machine_directory.string()) + " TERM=tmux-256color";
    }

    // Starts a shell in the pane that notes the terminal settings, runs zoki on C: and notes
    // them again with zoki's exit code.
    void start_zoki() {
        std::string zoki = zoki_program.string();
        std::string before = (root / "stty_before").string();
        std::string after = (root / "stty_after").string();
        std::string script = "cd " + shell_quoted(c_drive.string()) +
                             " && echo SHELL-BEFORE-ZOKI && " + "stty -g > " +
                             shell_quoted(before) + " && " + environment() + " " +
                             shell_quoted(zoki) + "; echo ZOKI-EXIT=$?; stty -g > " +
                             shell_quoted(after) + " && echo SHELL-AFTER-ZOKI; exec sleep 600";
        if (started_) tmux("kill-session -t zoki");
        tmux("new-session -d -s zoki -x 80 -y 25 " + shell_quoted("sh -c " + shell_quoted(script)));
        // Killing the only session for a second run would otherwise end the server while the
        // next session is being made on it.
        if (!started_) tmux("set -s exit-empty off");
        started_ = true;
    }

    std::string screen() const { return tmux("capture-pane -p -t zoki"); }
    std::string screen_with_colours() const { return tmux("capture-pane -p -e -t zoki"); }
    void keys(const std::string& names) const { tmux("send-keys -t zoki " + names); }
    void type(const std::string& text) const { tmux("send-keys -t zoki -l " + shell_quoted(text)); }
    // SGR mouse reports as the terminal sends them: motion with no button, press and release
    // of the left button, at a row and column counted from 1.
    void pointer_to(int row, int column) const { mouse_report("35", row, column, 'M'); }
    void left_press(int row, int column) const { mouse_report("0", row, column, 'M'); }
    void left_release(int row, int column) const { mouse_report("0", row, column, 'm'); }

    // Waits until the pane shows the text; the limit only keeps a hung zoki from hanging ctest.
    bool wait_for(const std::string& text) const {
        return wait_until([&] { return screen().find(text) != std::string::npos; });
    }
    static bool wait_until(const std::function<bool()>& condition) {
        return test_support::wait_until(condition, test_support::hang_limit,
                                        std::chrono::milliseconds(50));
    }

    void mouse_report(const std::string& code, int row, int column, char final) const {
        type("\x1b[<" + code + ";" + std::to_string(column) + ";" + std::to_string(row) + final);
    }

    std::string dos(const std::string& line) const {
        std::string dos_program = std::string(ZOKI_BUILD_DIRECTORY) + "/bin/dos";
        return command_output("cd " + shell_quoted(c_drive.string()) + " && " + environment() +
                              " " + shell_quoted(dos_program) + " /C " + shell_quoted(line) +
                              " 2>&1");
    }

    test_support::temporary_folder folder{"zoki_e2e"};
    fs::path root = folder.path();
    fs::path c_drive;
    fs::path machine_directory;
    fs::path zoki_program = fs::path(ZOKI_BUILD_DIRECTORY) / "bin" / "zoki";
    std::unique_ptr<test_support::tmux_server> server;

  private:
    bool started_ = false;
};

bool missing_tools(std::string& why) {
    if (tool_missing("tmux")) {
        why = "tmux is not installed";
        return true;
    }
    if (!fs::exists(std::string(ZOKI_BUILD_DIRECTORY) + "/bin/zoki") ||
        !fs::exists(std::string(ZOKI_BUILD_DIRECTORY) + "/bin/dos")) {
        why = "zoki or dos is not built";
        return true;
    }
    return false;
}

// The row of the pane (1-25) as text, from a capture without colours.
std::string row_of(const std::string& screen, int row) {
    std::istringstream lines(screen);
    std::string line;
    for (int i = 1; i <= row && std::getline(lines, line); ++i) {
        if (i == row) return line;
    }
    return "";
}

// Whether C:\DOS\KVT$$$.$$$ exists, in whatever case the machine made it.
bool work_directory_exists(const terminal_machine& machine) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(machine.machine_directory / "DOS", error)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "KVT$$$.$$$") return true;
    }
    return false;
}

// Gets past the splash to the menu on entry 1.
void reach_menu(terminal_machine& machine) {
    ASSERT_TRUE(machine.wait_for("Press Any Key Continue !")) << machine.screen();
    machine.type("x");
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
}

TEST(zoki_terminal, typical_request_without_virtual_disk) {
    std::string why;
    if (missing_tools(why)) GTEST_SKIP() << why;
    terminal_machine machine;
    machine.start_zoki();
    reach_menu(machine);
    EXPECT_NE(row_of(machine.screen(), 1).find("Zim-Oxbrell Korvantide Ilmarest"),
              std::string::npos);

    machine.keys("Down Down Enter");
    ASSERT_TRUE(machine.wait_for("Virtual Disk System (HD) ...")) << machine.screen();
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("Source Path:")) << machine.screen();
    machine.type("a:\\disk.zip");
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("Target Path:")) << machine.screen();
    machine.type("out");
    machine.keys("Enter");

    ASSERT_TRUE(machine.wait_for("stand-in extractor: -d -$ -e a:\\disk.zip out"))
        << machine.screen();
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    EXPECT_EQ(test_support::read_file(machine.root / "record"), "-d -$ -e a:\\disk.zip out\n");
    EXPECT_TRUE(fs::exists(machine.c_drive / "unpacked.txt"));
    // The main screen is drawn top to bottom and the current entry painted last, and the pane
    // may be looked at while it is still being drawn: the whole menu, with entry 1 highlighted
    // (yellow on red), is waited for.
    std::string menu;
    std::string entry_row;
    const auto menu_back_on_entry_1 = [&] {
        menu = machine.screen();
        entry_row = row_of(machine.screen_with_colours(), 7);
        return row_of(menu, 7).find("* . DDI") != std::string::npos &&
               row_of(menu, 13).find("to select carte") != std::string::npos &&
               entry_row.find("41m    * . DDI    ") != std::string::npos;
    };
    EXPECT_TRUE(terminal_machine::wait_until(menu_back_on_entry_1))
        << menu << "\nrow 7: " << entry_row;

    // The menu is back on entry 1: Enter now chooses DDI, whose dialog Esc leaves again.
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("Virtual Disk System (HD) ...")) << machine.screen();
    machine.keys("Escape");
    ASSERT_TRUE(machine.wait_for("to select carte")) << machine.screen();

    machine.keys("Escape");
    ASSERT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();
    // Once the shell says so, stty has written its settings in full (the file exists, empty,
    // from the moment the shell opens it).
    ASSERT_TRUE(machine.wait_for("SHELL-AFTER-ZOKI")) << machine.screen();
    EXPECT_EQ(test_support::read_file(machine.root / "stty_before"),
              test_support::read_file(machine.root / "stty_after"));
    EXPECT_NE(machine.screen().find("SHELL-BEFORE-ZOKI"), std::string::npos) << machine.screen();
}

TEST(zoki_terminal, virtual_disk_mapping_outlasts_the_run_until_the_next_start) {
    std::string why;
    if (missing_tools(why)) GTEST_SKIP() << why;
    terminal_machine machine;
    machine.start_zoki();
    reach_menu(machine);
    machine.keys("Down Down Enter");
    ASSERT_TRUE(machine.wait_for("Virtual Disk System (HD) ...")) << machine.screen();
    machine.keys("Left Enter");
    ASSERT_TRUE(machine.wait_for("Source Path:")) << machine.screen();
    machine.type("disk.zip");
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("Select Drive ...")) << machine.screen();
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("stand-in extractor: -d -$ -e disk.zip c:\\dos\\kvt$$$.$$$"))
        << machine.screen();
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    machine.keys("Escape");
    ASSERT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();

    EXPECT_TRUE(work_directory_exists(machine));
    EXPECT_NE(machine.dos("subst").find("A: => C:\\DOS\\KVT$$$.$$$"), std::string::npos)
        << machine.dos("subst");

    // The next start removes the mapping and the work directory before its splash.
    machine.start_zoki();
    ASSERT_TRUE(machine.wait_for("Press Any Key Continue !")) << machine.screen();
    std::string listing = machine.dos("subst");
    EXPECT_EQ(listing.find("A:"), std::string::npos) << listing;
    EXPECT_FALSE(work_directory_exists(machine)) << "the work directory is still there";
    machine.type("x");
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    machine.keys("Escape");
    ASSERT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();
}

TEST(zoki_terminal, real_zip_through_the_virtual_disk) {
    std::string why;
    if (missing_tools(why)) GTEST_SKIP() << why;
    fs::path fixtures = ZOKI_FIXTURE_DIRECTORY;
    if (!fs::exists(fixtures / "zip" / "Zip.deflate.zip")) {
        GTEST_SKIP() << "the test archives are not at " << fixtures;
    }
    if (!fs::exists(std::string(ZOKI_BUILD_DIRECTORY) + "/libexec/zokisuite/3")) {
        GTEST_SKIP() << "the extractor 3 is not built";
    }
    terminal_machine machine(false);
    // A DOS name for the archive: its own name has a second dot.
    fs::copy_file(fixtures / "zip" / "Zip.deflate.zip", machine.c_drive / "deflate.zip");
    machine.start_zoki();
    reach_menu(machine);
    machine.keys("Down Down Enter");
    ASSERT_TRUE(machine.wait_for("Virtual Disk System (HD) ...")) << machine.screen();
    machine.keys("Right Enter");
    ASSERT_TRUE(machine.wait_for("Source Path:")) << machine.screen();
    machine.type("c:\\deflate.zip");
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("Select Drive ...")) << machine.screen();
    machine.keys("Right Enter");
    ASSERT_TRUE(terminal_machine::wait_until([&] {
        return find_in_any_case(machine.machine_directory / "DOS", "kvt$$$.$$$/jpg/test.jpg")
            .has_value();
    })) << machine.screen();
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    machine.keys("Escape");
    ASSERT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();

    for (const char* member : {"jpg/test.jpg", "exe/test.exe"}) {
        auto unpacked = find_in_any_case(machine.machine_directory / "DOS",
                                         std::string("kvt$$$.$$$/") + member);
        ASSERT_TRUE(unpacked) << member;
        EXPECT_EQ(test_support::read_file(*unpacked),
                  test_support::read_file(fixtures / "originals" / member))
            << member;
    }
    EXPECT_NE(machine.dos("subst").find("B: => C:\\DOS\\KVT$$$.$$$"), std::string::npos)
        << machine.dos("subst");
}

TEST(zoki_terminal, mouse_choices_through_the_terminal) {
    std::string why;
    if (missing_tools(why)) GTEST_SKIP() << why;
    terminal_machine machine;
    machine.start_zoki();
    reach_menu(machine);
    // Rest on "* . ZIP" (row 9), then click it.
    machine.pointer_to(9, 14);
    ASSERT_TRUE(terminal_machine::wait_until([&] {
        return row_of(machine.screen_with_colours(), 9).find("41m    * . ZIP    ") !=
               std::string::npos;
    })) << machine.screen();
    machine.left_press(9, 14);
    ASSERT_TRUE(machine.wait_for("Virtual Disk System (HD) ...")) << machine.screen();
    machine.left_release(9, 14);
    // Click Yes (row 8, columns 49-51).
    machine.pointer_to(8, 50);
    machine.left_press(8, 50);
    ASSERT_TRUE(machine.wait_for("Source Path:")) << machine.screen();
    machine.left_release(8, 50);
    machine.type("disk.zip");
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("Select Drive ...")) << machine.screen();
    // Click B: (row 10, columns 56-57).
    machine.pointer_to(10, 57);
    machine.left_press(10, 57);
    ASSERT_TRUE(machine.wait_for("stand-in extractor: -d -$ -e disk.zip c:\\dos\\kvt$$$.$$$"))
        << machine.screen();
    machine.left_release(10, 57);
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    // A click on Quit ends the program with the menu left on screen.
    machine.pointer_to(15, 14);
    machine.left_press(15, 14);
    ASSERT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();
    EXPECT_NE(machine.dos("subst").find("B: => C:\\DOS\\KVT$$$.$$$"), std::string::npos)
        << machine.dos("subst");
}

}  // namespace
