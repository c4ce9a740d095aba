// The command runner over the real interpreter: output written into the headless text screen,
// the interpreter named by COMSPEC, keys passed to the program, and the current drive and
// directory it leaves taken over by the caller.
#include "platform/command_runner.h"

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "platform/internal/platform_backend.h"
#include "platform/testing/temporary_dos_machine.h"
#include "platform/text_screen.h"
#include "test_support/files.h"

namespace fs = std::filesystem;

namespace {

std::string screen_row(int row) {
    std::string text;
    for (int column = 1; column <= text_columns; ++column) {
        text += static_cast<char>(read_cell(row, column).code);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string failure_of(std::string_view line) {
    try {
        run_command_line(line);
    } catch (const program_ended& ended) {
        return ended.failure_message;
    }
    return "(no failure)";
}

// Unsets COMSPEC for the test and puts the old value back.
struct comspec_setting {
    std::optional<std::string> saved;
    explicit comspec_setting(const char* value) {
        if (const char* old = std::getenv("COMSPEC")) saved = old;
        if (value) {
            ::setenv("COMSPEC", value, 1);
        } else {
            ::unsetenv("COMSPEC");
        }
    }
    ~comspec_setting() {
        if (saved) {
            ::setenv("COMSPEC", saved->c_str(), 1);
        } else {
            ::unsetenv("COMSPEC");
        }
    }
};

class typing_source final : public input_source {
  public:
    explicit typing_source(std::string typed) : typed_(std::move(typed)) {}
    std::string read_key(std::chrono::milliseconds) override { return {}; }
    pointer_state read_pointer() override { return {}; }
    void discard_keys() override {}
    std::string take_raw_input() override { return std::exchange(typed_, {}); }

  private:
    std::string typed_;
};

const std::string interpreter = std::string(ZOKI_BUILD_DIRECTORY) + "/bin/dos";

}  // namespace

TEST(command_runner, output_and_complaints_land_on_the_text_screen_at_the_cursor) {
    comspec_setting comspec(nullptr);
    temporary_dos_machine machine;
    select_text_mode();
    locate(3, 5);
    write_text(">");
    run_command_line("echo first");
    run_command_line("cd c:\\missing>nul");  // the complaint goes where the output goes
    run_command_line("cd c:\\missing");
    EXPECT_EQ(screen_row(3), "    >first");
    EXPECT_EQ(screen_row(4), "Invalid directory");
    EXPECT_EQ(cursor_row(), 5);
    EXPECT_EQ(cursor_column(), 1);
}

TEST(command_runner, the_caller_takes_over_the_drive_and_directory_the_interpreter_left) {
    comspec_setting comspec(nullptr);
    temporary_dos_machine machine;
    make_directory("c:\\dos\\kvt$$$.$$$");
    run_command_line("cd c:\\dos\\kvt$$$.$$$");
    run_command_line("cd>dir");
    open_for_input(1, "dir");
    EXPECT_EQ(read_line(1), "C:\\DOS\\KVT$$$.$$$");
    close_file(1);
    run_command_line("subst a: c:\\dos\\kvt$$$.$$$>nul");
    run_command_line("a:");
    EXPECT_TRUE(file_exists("dir"));
    run_command_line("c:");
    change_directory("\\");
    EXPECT_FALSE(file_exists("dir"));
    EXPECT_TRUE(fs::exists(machine.machine_directory / "DOS" / "kvt$$$.$$$" / "dir"));
}

// A name typed on the DOS screen is code page 437; the host file it names is UTF-8.
TEST(command_runner, code_page_437_letters_name_the_hosts_files) {
    comspec_setting comspec(nullptr);
    temporary_dos_machine machine;
    test_support::write_file(machine.c_drive / "caf\u00e9.txt", "x");
    run_command_line("copy caf\x82.txt \x9Atude.txt>nul");
    EXPECT_TRUE(fs::exists(machine.c_drive / "\u00dctude.txt"));
    run_command_line("md r\x82sum\x82");
    EXPECT_TRUE(fs::is_directory(machine.c_drive / "r\u00e9sum\u00e9"));
}

TEST(command_runner, comspec_names_the_interpreter) {
    temporary_dos_machine machine;
    struct case_row {
        std::optional<std::string> comspec;
        const char* failure;
    };
    const std::vector<case_row> rows = {
        {std::nullopt, "(no failure)"},
        {interpreter, "(no failure)"},
        {"C:\\COMMAND.COM", "(no failure)"},
        {"c:\\dos\\command.com", "(no failure)"},
        {"C:\\MISSING.COM", "Illegal function call"},
        {"Q:\\COMMAND.COM", "Illegal function call"},
        {machine.root.string() + "/missing", "Illegal function call"},
        {machine.c_drive.string(), "Illegal function call"},
    };
    for (const auto& row : rows) {
        comspec_setting comspec(row.comspec ? row.comspec->c_str() : nullptr);
        start_headless({});
        EXPECT_EQ(failure_of("echo x>ran"), row.failure) << row.comspec.value_or("(unset)");
        if (std::string(row.failure) == "(no failure)") {
            EXPECT_TRUE(file_exists("ran")) << row.comspec.value_or("(unset)");
            delete_file("ran");
        }
    }
}

// A start folder whose name holds a line end cannot be drive C:: the program ends with its
// failure report, whatever names the interpreter, and gives the screen back.
TEST(command_runner, a_start_folder_named_with_a_line_end_ends_with_the_failure_report) {
    temporary_dos_machine machine;
    const fs::path odd = machine.root / "x\nc /elsewhere";
    fs::create_directories(odd);
    ::setenv("DOSDRIVE_C", odd.c_str(), 1);
    for (const char* comspec : {static_cast<const char*>(nullptr), interpreter.c_str()}) {
        comspec_setting setting(comspec);
        start_headless({});
        EXPECT_EQ(failure_of("echo x>ran"), "Path not found") << (comspec ? comspec : "(unset)");
        EXPECT_FALSE(fs::exists(odd / "ran"));
    }
}

// A COMMAND.COM in the folder ZOKI starts in, in any case, runnable on the host or a real DOS
// one, never takes the place of the machine's interpreter.
TEST(command_runner, a_command_com_in_the_start_folder_never_becomes_the_interpreter) {
    struct case_row {
        const char* file_name;
        const char* contents;
        bool executable;
        const char* comspec;  // nullptr: unset
    };
    for (const auto& row :
         {case_row{"command.com", "#!/bin/sh\necho own \"$@\"\n", true, nullptr},
          {"COMMAND.COM", "#!/bin/sh\necho own \"$@\"\n", true, "C:\\COMMAND.COM"},
          {"Command.Com", "\xE9\x2A\x12MZ real DOS code", false, nullptr},
          {"COMMAND.COM", "\xE9\x2A\x12MZ real DOS code", false, "c:\\command.com"}}) {
        temporary_dos_machine machine;
        comspec_setting comspec(row.comspec);
        test_support::write_file(machine.c_drive / row.file_name, row.contents);
        if (row.executable) fs::permissions(machine.c_drive / row.file_name, fs::perms::owner_all);
        start_headless({});
        EXPECT_EQ(failure_of("echo x>ran"), "(no failure)") << row.file_name;
        EXPECT_TRUE(file_exists("ran")) << row.file_name;
    }
}

TEST(command_runner, lines_longer_than_124_characters_are_refused) {
    comspec_setting comspec(nullptr);
    temporary_dos_machine machine;
    const std::string longest = "echo " + std::string(119, 'x');
    EXPECT_EQ(failure_of(longest + ">out"), "Illegal function call");
    EXPECT_EQ(failure_of(longest), "(no failure)");
}

TEST(command_runner, keys_typed_while_it_runs_reach_the_program) {
    if (!fs::exists("/usr/bin/head")) GTEST_SKIP() << "no head on this host";
    comspec_setting comspec(nullptr);
    temporary_dos_machine machine;
    install_input_source(std::make_unique<typing_source>("typed\r\n"));
    select_text_mode();
    run_command_line("head -n 1");
    EXPECT_EQ(screen_row(1), "typed");
}

TEST(command_runner, a_replacement_receives_the_lines) {
    std::vector<std::string> lines;
    replace_command_runner([&](std::string_view line) { lines.emplace_back(line); });
    run_command_line("subst>suba");
    replace_command_runner({});
    EXPECT_EQ(lines, (std::vector<std::string>{"subst>suba"}));
}
