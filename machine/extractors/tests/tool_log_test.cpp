// The tool itself records every run in the machine's extractions.log: the command line, where
// its paths were taken from, what it reported and its exit code, whether it unpacked something,
// found nothing or was misused, and how a run that a signal cut short ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip/tests/zip_writer.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"
#include "test_support/wait_until.h"

namespace archive::test_helpers {

using namespace ::test_support;
namespace {

TEST(tool_log, every_run_is_recorded_in_the_machine_directory) {
    temporary_folder folder;
    const auto c_drive = folder / "c";
    std::filesystem::create_directories(c_drive);
    const auto log = std::filesystem::path(c_drive.string() + ".machine") / "extractions.log";
    struct run {
        std::string tool;
        std::vector<std::string> arguments;
        std::vector<std::string> recorded;  // in this order in the run's record
    };
    const std::vector<run> runs = {
        {"3",
         {"-d", "-$", "-e", "MISSING.ZIP", "OUT"},
         {"  3 -d -$ -e MISSING.ZIP OUT\n", "File not found", "0 file(s) extracted, 1 error(s)\n",
          "  exit code 1\n"}},
        {"4", {"x"}, {"  4 x\n", "Usage", "  exit code 2\n"}},
        {"3",
         {"-d", "-$", "-e", "My Missing.zip", "OUT"},
         {"  3 -d -$ -e \"My Missing.zip\" OUT\n", "File not found", "  exit code 1\n"}},
    };
    std::size_t seen = 0;
    for (const auto& each : runs) {
        SCOPED_TRACE(each.tool);
        const auto result = run_tool(each.tool, each.arguments, c_drive);
        ASSERT_TRUE(std::filesystem::exists(log)) << result.output;
        const std::string kept = read_file(log);
        std::size_t at = seen;
        for (const auto& text : each.recorded) {
            const std::size_t found = kept.find(text, at);
            ASSERT_NE(found, std::string::npos) << text << " in\n" << kept.substr(seen);
            at = found + text.size();
        }
        seen = kept.size();
    }
}

// Given host paths alone the tool needs no DOS machine: it sets none up (no session in the
// machine directory), yet records its run, making the machine directory when it is missing.
TEST(tool_log, a_run_on_host_paths_alone_is_recorded_without_setting_up_the_machine) {
    temporary_folder folder;
    const auto c_drive = folder / "c";
    std::filesystem::create_directories(c_drive);
    const auto machine = std::filesystem::path(c_drive.string() + ".machine");
    const std::string source = (folder / "NONE.RAR").string();
    const std::string target = (folder / "out").string();
    const auto result = run_tool("6", {"x", source, target}, c_drive);
    EXPECT_EQ(result.exit_code, 1) << result.output;
    const auto log = machine / "extractions.log";
    ASSERT_TRUE(std::filesystem::exists(log)) << result.output;
    const std::string kept = read_file(log);
    EXPECT_NE(kept.find("  6 x " + source + " " + target + "\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("  exit code 1\n"), std::string::npos) << kept;
    EXPECT_FALSE(std::filesystem::exists(machine / "sessions"));
}

TEST(tool_log, a_record_names_where_the_paths_were_taken_from) {
    temporary_folder folder;
    const auto c_drive = folder / "c";
    std::filesystem::create_directories(c_drive);
    const auto log = std::filesystem::path(c_drive.string() + ".machine") / "extractions.log";
    struct case_row {
        std::string name;
        std::vector<std::string> arguments;
        std::string place;  // the record's line right after its first
    };
    for (const auto& row : {
             case_row{"DOS paths",
                      {"-d", "-$", "-e", "MISSING.ZIP", "OUT"},
                      "  current directory C:\\ (host folder " + c_drive.string() + ")\n"},
             {"host paths",
              {"-d", "-$", "-e", (folder / "NONE.ZIP").string(), "out/"},
              "  current host folder " + c_drive.string() + "\n"},
         }) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(log);
        const auto result = run_tool("3", row.arguments, c_drive);
        const std::string kept = read_file(log);
        const std::size_t first_line_end = kept.find('\n');
        ASSERT_NE(first_line_end, std::string::npos) << result.output;
        EXPECT_EQ(kept.substr(first_line_end + 1, row.place.size()), row.place) << kept;
    }
}

// The signals the process catches (SigCgt of /proc/PID/status).
std::set<int> caught_signals(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::set<int> caught;
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigCgt:")) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        for (int signal_number = 1; signal_number <= 64; ++signal_number) {
            if (mask & (1ULL << (signal_number - 1))) caught.insert(signal_number);
        }
    }
    return caught;
}

// The local time of a record's first line ("YYYY-MM-DD HH:MM:SS  ..."), -1 when it has none.
std::time_t stamp_of(const std::string& record) {
    std::tm local{};
    const char* end = ::strptime(record.c_str(), "%Y-%m-%d %H:%M:%S  ", &local);
    if (end == nullptr) return -1;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST(tool_log, a_run_cut_short_by_a_signal_is_recorded_with_how_it_ended) {
    temporary_folder folder;
    const auto c_drive = folder / "c";
    std::filesystem::create_directories(c_drive);
    const auto log = std::filesystem::path(c_drive.string() + ".machine") / "extractions.log";
    // A short member, then long ones of zeros that deflate to little: the tool is cut short while
    // it unpacks them.
    std::vector<zip_test_member> members = {{"A.TXT", "the first member\n"}};
    for (const char* name : {"BIG.DAT", "C.DAT"}) {
        members.push_back({name, std::string(64 << 20, '\0')});
        members.back().deflate = true;
    }
    write_file(c_drive / "BIG.ZIP", hand_made_zip(members));
    struct case_row {
        int signal_number;
        const char* recorded;
    };
    for (const auto& row : {case_row{SIGINT, "  ended by SIGINT\n"},
                            {SIGTERM, "  ended by SIGTERM\n"},
                            {SIGHUP, "  ended by SIGHUP\n"}}) {
        SCOPED_TRACE(row.recorded);
        std::filesystem::remove(log);
        std::filesystem::remove_all(c_drive / "OUT");
        const auto report = folder / "report";
        const std::time_t started = std::time(nullptr);
        const pid_t tool = ::fork();
        if (tool == 0) {
            const int output = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(output, 1);
            ::dup2(output, 2);
            if (::chdir(c_drive.c_str()) != 0) ::_exit(126);
            ::setenv("DOSDRIVE_C", c_drive.c_str(), 1);
            ::setenv("DOSMACHINE", (c_drive.string() + ".machine").c_str(), 1);
            ::unsetenv("DOSSESSION");
            const std::string program = (tool_directory() / "3").string();
            ::execl(program.c_str(), "3", "-d", "-$", "-e", "BIG.ZIP", "OUT", nullptr);
            ::_exit(127);
        }
        ASSERT_GT(tool, 0);
        ::kill(tool, SIGSTOP);
        // Let run in short steps until it catches the signal and has put the first member in
        // place, then held there while the signal is sent.
        const bool held = test_support::wait_until(
            [&] {
                if (caught_signals(tool).contains(row.signal_number) &&
                    read_file(report).find("Extracting: A.TXT") != std::string::npos)
                    return true;
                ::kill(tool, SIGCONT);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ::kill(tool, SIGSTOP);
                return false;
            },
            hang_limit, std::chrono::milliseconds(0));
        ::kill(tool, row.signal_number);
        ::kill(tool, SIGCONT);
        int status = 0;
        ASSERT_EQ(::waitpid(tool, &status, 0), tool);
        ASSERT_TRUE(held) << read_file(report);
        ASSERT_TRUE(WIFSIGNALED(status))
            << "exit " << WEXITSTATUS(status) << ": " << read_file(report);
        EXPECT_EQ(WTERMSIG(status), row.signal_number);

        const std::string kept = read_file(log);
        EXPECT_TRUE(kept.ends_with(row.recorded)) << kept;
        const std::size_t first_line_end = kept.find('\n');
        ASSERT_NE(first_line_end, std::string::npos);
        EXPECT_TRUE(kept.substr(0, first_line_end).ends_with("  3 -d -$ -e BIG.ZIP OUT")) << kept;
        const std::time_t stamp = stamp_of(kept);
        EXPECT_GE(stamp, started - 1) << kept;
        EXPECT_LE(stamp, std::time(nullptr) + 1) << kept;
        EXPECT_NE(kept.find("\n  current directory C:\\ (host folder " + c_drive.string() +
                            ")\n  Extracting: A.TXT\n"),
                  std::string::npos)
            << kept;
        // The member it was writing is not left behind.
        EXPECT_FALSE(std::filesystem::exists(c_drive / "OUT" / "BIG.DAT"));
        EXPECT_FALSE(std::filesystem::exists(c_drive / "OUT" / "C.DAT"));
    }
}

}  // namespace
}  // namespace archive::test_helpers
