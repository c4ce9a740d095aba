// The tool's report as it reaches whoever shows it: each line leaves at once even into a pipe,
// a long member's progress only on a watched screen, and the record of every run kept in the
// machine's extractions.log (whole records, the newest kept, appended safely by many tools).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/dos/dos_screen.h"
#include "machine/extractors/console_report.h"
#include "machine/extractors/extraction_log.h"
#include "machine/extractors/progress_line.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace extractors {

using namespace archive;
namespace {

using test_support::read_file;
using test_support::temporary_folder;

// A pipe whose write end is a stdio stream, buffered as stdio buffers a pipe, and whose read end
// gives what has left the stream so far.
class piped_stream {
  public:
    piped_stream() {
        EXPECT_EQ(::pipe(ends_), 0);
        ::fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        stream_ = ::fdopen(ends_[1], "w");
    }
    ~piped_stream() {
        std::fclose(stream_);
        ::close(ends_[0]);
    }
    std::FILE* stream() const { return stream_; }
    int write_end() const { return ends_[1]; }
    std::string arrived() {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(ends_[0], buffer, sizeof buffer)) > 0) {
            received_.append(buffer, static_cast<std::size_t>(count));
        }
        return received_;
    }

  private:
    int ends_[2] = {-1, -1};
    std::FILE* stream_ = nullptr;
    std::string received_;
};

TEST(console_report, every_line_leaves_as_it_is_made) {
    piped_stream screen;
    console_report report(screen.stream());
    report.note("Volume label: GAMES1");
    EXPECT_EQ(screen.arrived(), "Volume label: GAMES1\r\n");
    report.member_extracted("README.TXT");
    EXPECT_EQ(screen.arrived(), "Volume label: GAMES1\r\nExtracting: README.TXT\r\n");
    report.member_failed("DATA/LEVEL2.DAT", "CRC error");
    EXPECT_EQ(screen.arrived(),
              "Volume label: GAMES1\r\nExtracting: README.TXT\r\nError: DATA\\LEVEL2.DAT - CRC "
              "error\r\n");
    EXPECT_EQ(report.transcript().text(),
              "Volume label: GAMES1\nExtracting: README.TXT\nError: DATA\\LEVEL2.DAT - CRC "
              "error\n");
}

// A report far longer than the part kept in memory (thousands of lines, one of them longer
// than a piece read back) comes back whole, in pieces of whole lines, and makes the very record
// one held in memory makes.
TEST(report_transcript, a_long_report_comes_back_whole_and_makes_the_same_record) {
    report_transcript transcript;
    std::string expected;
    for (int i = 0; i < 6000; ++i) {
        const std::string line =
            i == 3000 ? std::string(150 * 1024, 'L')
                      : "Extracting: DIR" + std::to_string(i % 60) + "\\F\x81" + std::to_string(i);
        transcript.add_line(line);
        expected += line + "\n";
    }
    EXPECT_TRUE(transcript.moved_to_file());
    EXPECT_EQ(transcript.text(), expected);
    EXPECT_TRUE(transcript.for_each_piece([](std::string_view piece) {
        EXPECT_TRUE(piece.ends_with('\n'));
        return true;
    }));
    temporary_folder folder;
    const std::filesystem::path log = folder / "extractions.log";
    const std::string place = "current directory C:\\ (host folder /home/me)";
    ASSERT_TRUE(append_record_to_extraction_log(log, 1700000000, "3 -d BIG.ZIP OUT", transcript, 1,
                                                place, 64 << 20));
    EXPECT_EQ(read_file(log),
              extraction_record(1700000000, "3 -d BIG.ZIP OUT", expected, 1, place));
    // With no temporary file to be had for the record, it is made in memory all the same.
    const char* was = std::getenv("TMPDIR");
    const std::string saved = was ? was : "";
    setenv("TMPDIR", (folder / "missing").c_str(), 1);
    std::filesystem::remove(log);
    const bool appended = append_record_to_extraction_log(log, 1700000000, "3 -d BIG.ZIP OUT",
                                                          transcript, 1, place, 64 << 20);
    if (was)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(appended);
    EXPECT_EQ(read_file(log),
              extraction_record(1700000000, "3 -d BIG.ZIP OUT", expected, 1, place));
}

TEST(progress_line, shown_after_a_second_rewritten_in_place_and_blanked_at_the_end) {
    using clock = progress_line::clock;
    const clock::time_point start{};
    const auto at = [&](int milliseconds) {
        return start + std::chrono::milliseconds(milliseconds);
    };
    struct step {
        int milliseconds;
        std::uint64_t written;
        const char* adds;  // what reaches the screen at this step
    };
    struct case_ {
        const char* name;
        bool shown;
        std::uint64_t size;
        std::vector<step> steps;
        const char* last_shown;  // blanked by end(), "" when nothing was shown
    };
    const std::vector<case_> cases = {
        {"a short member shows nothing", true, 1000, {{0, 10, ""}, {999, 1000, ""}}, ""},
        {"a long one shows its percentage",
         true,
         1000,
         {{0, 10, ""},
          {500, 200, ""},
          {1000, 500, "\rExtracting: BIG.DAT  50%"},
          {1050, 600, ""},  // too soon after the last rewrite
          {1200, 750, "\rExtracting: BIG.DAT  75%"}},
         "Extracting: BIG.DAT  75%"},
        {"unknown size: kilobytes",
         true,
         UINT64_MAX,
         {{0, 1, ""}, {1500, 20480, "\rExtracting: BIG.DAT  20 KB"}},
         "Extracting: BIG.DAT  20 KB"},
        {"not watched: nothing at all", false, 1000, {{0, 10, ""}, {5000, 500, ""}}, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        piped_stream screen;
        progress_line progress(screen.stream(), test.shown, false);
        std::string expected;
        for (const auto& at_step : test.steps) {
            progress.update("BIG.DAT", at_step.written, test.size, at(at_step.milliseconds));
            std::fflush(screen.stream());
            expected += at_step.adds;
            EXPECT_EQ(screen.arrived(), expected) << at_step.milliseconds << " ms";
        }
        progress.end();
        std::fflush(screen.stream());
        const std::size_t width = std::string(test.last_shown).size();
        EXPECT_EQ(screen.arrived(),
                  expected + (width == 0 ? "" : "\r" + std::string(width, ' ') + "\r"));
    }
}

TEST(progress_line, a_long_name_stays_within_one_row) {
    piped_stream screen;
    progress_line progress(screen.stream(), true, false);
    const std::string name(100, 'N');
    const progress_line::clock::time_point start{};
    progress.update(name, 0, 100, start);
    progress.update(name, 50, 100, start + std::chrono::seconds(2));
    std::fflush(screen.stream());
    const std::string shown = screen.arrived();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), '\r');
    EXPECT_EQ(shown.size() - 1, 79u) << shown;
    EXPECT_TRUE(shown.ends_with("NN  50%")) << shown;
}

TEST(progress_line, watched_outputs_are_a_terminal_or_the_pipe_dosscreen_names) {
    piped_stream screen;
    piped_stream other;
    temporary_folder folder;
    const int file = ::open((folder / "report.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::unsetenv(dos::dos_screen_variable);
    EXPECT_FALSE(output_is_watched(screen.write_end())) << "no DOSSCREEN: a pipe is not the screen";
    ::setenv(dos::dos_screen_variable, dos::dos_screen_value(screen.write_end()).c_str(), 1);
    EXPECT_TRUE(output_is_watched(screen.write_end()));
    EXPECT_FALSE(output_is_watched(other.write_end())) << "another program's pipe";
    EXPECT_FALSE(output_is_watched(file)) << "a file";
    EXPECT_EQ(dos::dos_screen_value(file), "") << "only a pipe is named";
    ::unsetenv(dos::dos_screen_variable);
    ::close(file);
}

TEST(extraction_log, records_are_appended_and_the_newest_whole_ones_kept) {
    temporary_folder folder;
    const auto log = folder / "extractions.log";
    const std::string first = extraction_record(0, "3 -d -$ -e A:\\ONE.ZIP OUT",
                                                "Extracting: README.TXT\n1 file(s) extracted\n", 0);
    EXPECT_NE(first.find("  3 -d -$ -e A:\\ONE.ZIP OUT\n  Extracting: README.TXT\n  1 file(s) "
                         "extracted\n  exit code 0\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(first.find('\n'),
              std::string("YYYY-MM-DD HH:MM:SS  3 -d -$ -e A:\\ONE.ZIP OUT").size())
        << first;
    // Code page 437 report lines are kept in UTF-8.
    EXPECT_NE(extraction_record(0, "8 X Y", "Extracting: CAF\x90.TXT\n", 1).find("CAFÉ.TXT"),
              std::string::npos);

    // A log past 1000 bytes is cut to its newest whole records within 750, so that the copy of
    // what it keeps comes once per 250 bytes of records, not at every run.
    std::vector<std::string> records;
    ino_t file = 0;
    int trims = 0;
    for (int i = 0; i < 40; ++i) {
        records.push_back(extraction_record(i * 60, "8 A" + std::to_string(i) + " OUT",
                                            "Error: File not found\n", 1));
        ASSERT_TRUE(append_to_extraction_log(log, records.back(), 1000));
        struct stat status {};
        ASSERT_EQ(::stat(log.c_str(), &status), 0);
        EXPECT_LE(status.st_size, 1000);
        if (file != 0 && status.st_ino != file) {  // replaced: trimmed
            ++trims;
            EXPECT_LE(status.st_size, 750) << "after record " << i;
        }
        file = status.st_ino;
    }
    EXPECT_GT(trims, 0);
    const std::string kept = read_file(log);
    // Whole records only, ending with the newest, and at least the newest within 750 bytes.
    std::string within_bound;
    std::string within_three_quarters;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (within_bound.size() + record->size() > 1000) break;
        within_bound.insert(0, *record);
        if (within_bound.size() <= 750) within_three_quarters = within_bound;
    }
    EXPECT_TRUE(kept.ends_with(records.back()));
    EXPECT_TRUE(within_bound.ends_with(kept)) << kept;
    EXPECT_TRUE(kept.ends_with(within_three_quarters)) << kept;
}

TEST(extraction_log, many_tools_appending_at_once_lose_and_mix_nothing) {
    temporary_folder folder;
    const auto log = folder / "extractions.log";
    constexpr int tools = 6;
    constexpr int runs = 40;
    std::vector<pid_t> children;
    for (int tool = 0; tool < tools; ++tool) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int run = 0; run < runs; ++run) {
                const std::string lines(200, static_cast<char>('a' + tool));
                if (!append_to_extraction_log(
                        log, extraction_record(0, "T" + std::to_string(tool), lines + "\n", run),
                        4000))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string kept = read_file(log);
    EXPECT_LE(kept.size(), 4000u);
    // Every record is whole: its command line, 200 of its own letter, its exit code.
    std::size_t at = 0;
    int whole = 0;
    while (at < kept.size()) {
        const std::size_t header_end = kept.find('\n', at);
        ASSERT_NE(header_end, std::string::npos);
        const std::string header = kept.substr(at, header_end - at);
        const char tool = header.back();
        ASSERT_TRUE(tool >= '0' && tool < '0' + tools) << header;
        const std::string body =
            "  " + std::string(200, static_cast<char>('a' + tool - '0')) + "\n";
        ASSERT_EQ(kept.compare(header_end + 1, body.size(), body), 0) << kept.substr(at, 300);
        const std::size_t code_end = kept.find('\n', header_end + 1 + body.size());
        ASSERT_NE(code_end, std::string::npos);
        EXPECT_TRUE(kept.substr(header_end + 1 + body.size(), 12) == "  exit code ");
        at = code_end + 1;
        ++whole;
    }
    EXPECT_GT(whole, 0);
    EXPECT_FALSE(std::filesystem::exists(log.string() + ".new")) << "no replacement left behind";
}

}  // namespace
}  // namespace extractors
