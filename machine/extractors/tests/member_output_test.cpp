// The safe output: names that would leave the target, symlinks planted in the target, members
// larger or shorter than declared, written in place or through a file without a name, a full
// disk on either way, and the report lines the tool prints.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "archive/dos_names.h"
#include "archive/output/host_member_output.h"
#include "archive/tests/recording_report.h"
#include "machine/extractors/console_report.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace extractors {

using namespace archive;
using namespace archive::output;
namespace {

using archive::test_helpers::recording_report;
using test_support::read_tree;
using test_support::temporary_folder;
using test_support::write_file;

bool put(member_output& output, std::string_view name, const std::string& contents,
         std::uint64_t declared = unknown_size) {
    if (!output.open_member(name, declared == unknown_size ? contents.size() : declared))
        return false;
    const bool written = output.write_member(
        {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
    output.close_member(written);
    return written;
}

// The two ways a member reaches its name: as the tool writes them (a member that fits the
// output's buffer written in place when closed good) and as dosunpack does (every member
// through a file without a name, linked or renamed in place).
constexpr bool both_ways[] = {true, false};

std::unique_ptr<archive::output::host_member_output> open_output(
    const std::filesystem::path& target, recording_report& report, bool keep_folders,
    bool in_place) {
    std::string problem;
    auto output = host_member_output::open(target, report, keep_folders, problem);
    EXPECT_TRUE(output) << problem;
    if (output) output->write_small_members_in_place(in_place);
    return output;
}

struct name_case {
    std::string archive_name;
    std::string host_name;  // empty: refused
};

TEST(member_output, names_land_under_the_target_or_are_refused) {
    const std::vector<name_case> cases = {
        {"README.TXT", "README.TXT"},
        {"DOCS\\MANUAL.TXT", "DOCS/MANUAL.TXT"},
        {"a/b//c.txt", "a/b/c.txt"},
        {".\\dot.txt", "dot.txt"},
        {"\x82T\x90.TXT", "\xC3\xA9T\xC3\x89.TXT"},  // CP437 e-acute, E-acute
        {"../evil1.txt", ""},
        {"a/../../evil2.txt", ""},
        {"..\\evil3.txt", ""},
        {"/tmp/evil4.txt", ""},
        {"\\evil5.txt", ""},
        {"C:\\evil6.txt", ""},
        {"c:evil7.txt", ""},
        {"", ""},
        {"bad\x01name", ""},
        {"a/./..", ""},
        {"CON", ""},
        {"DOCS\\nul.txt", ""},
        {"COM1.DAT", ""},
        {"CONFIG.SYS", "CONFIG.SYS"},
    };
    temporary_folder folder;
    archive::test_helpers::recording_report report;
    std::string problem;
    auto output = host_member_output::open(folder / "target", report, true, problem);
    ASSERT_TRUE(output) << problem;
    std::map<std::string, std::string> expected;
    std::size_t refused = 0;
    for (const auto& c : cases) {
        const bool written = put(*output, c.archive_name, "data of " + c.archive_name);
        EXPECT_EQ(written, !c.host_name.empty()) << c.archive_name;
        if (c.host_name.empty()) {
            ++refused;
            continue;
        }
        expected[c.host_name] = "data of " + c.archive_name;
        for (auto slash = c.host_name.find('/'); slash != std::string::npos;
             slash = c.host_name.find('/', slash + 1))
            expected[c.host_name.substr(0, slash) + "/"] = "";
    }
    output.reset();
    EXPECT_EQ(read_tree(folder / "target"), expected);
    EXPECT_EQ(read_tree(folder.path()).size(), expected.size() + 1);  // only target/ beside
    EXPECT_EQ(report.failed.size(), refused);
    EXPECT_EQ(report.extracted.size(), cases.size() - refused);
}

TEST(member_output, symlinks_in_the_target_are_never_followed) {
    temporary_folder folder;
    std::filesystem::create_directories(folder / "outside");
    write_file(folder / "outside/secret.txt", "keep me");
    std::filesystem::create_directories(folder / "target");
    std::filesystem::create_directory_symlink(folder / "outside", folder / "target/linked");
    std::filesystem::create_symlink(folder / "outside/secret.txt", folder / "target/file_link");
    archive::test_helpers::recording_report report;
    std::string problem;
    auto output = host_member_output::open(folder / "target", report, true, problem);
    ASSERT_TRUE(output);
    EXPECT_FALSE(put(*output, "linked/new.txt", "through the link"));
    EXPECT_FALSE(put(*output, "LINKED\\deeper\\new.txt", "through the link"));
    output->make_directory("linked/sub");
    // A member named like the link replaces the link itself, not what it points at.
    EXPECT_TRUE(put(*output, "file_link", "replaced"));
    output.reset();
    EXPECT_EQ(read_tree(folder / "outside"),
              (std::map<std::string, std::string>{{"secret.txt", "keep me"}}));
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "target/file_link"));
    EXPECT_EQ(test_support::read_file(folder / "target/file_link"), "replaced");
    EXPECT_EQ(report.failed.size(), 3u);
}

TEST(member_output, members_that_break_their_declared_size_are_not_left_behind) {
    for (const bool in_place : both_ways) {
        SCOPED_TRACE(in_place ? "in place" : "through a file without a name");
        temporary_folder folder;
        archive::test_helpers::recording_report report;
        auto output = open_output(folder.path(), report, true, in_place);
        ASSERT_TRUE(output);
        output->set_bound(400 * 1024);
        EXPECT_FALSE(put(*output, "LONGER.TXT", "four", 3));
        ASSERT_TRUE(output->open_member("SHORTER.TXT", 5));
        EXPECT_TRUE(output->write_member({reinterpret_cast<const std::uint8_t*>("abc"), 3}));
        output->close_member(true);
        EXPECT_FALSE(put(*output, "UNBOUNDED.TXT", std::string(400 * 1024 + 1, 'u'), unknown_size));
        EXPECT_FALSE(output->open_member("HUGE.TXT", 400 * 1024 + 1));
        // Found bad when closed: a small member (whole in the buffer) and one that outgrew it.
        for (const std::size_t size : {std::size_t{3}, std::size_t{300 * 1024}}) {
            ASSERT_TRUE(output->open_member("BADCRC.TXT", size));
            const std::string bytes(size, 'b');
            EXPECT_TRUE(output->write_member(
                {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
            output->close_member(false);
        }
        // Open while the output goes away: the temporary file goes with it.
        ASSERT_TRUE(output->open_member("UNFINISHED.TXT", 3));
        output.reset();
        EXPECT_TRUE(read_tree(folder.path()).empty());
        EXPECT_EQ(report.failed.size(), 4u);
        EXPECT_TRUE(report.extracted.empty());
    }
}

TEST(member_output, without_folders_members_go_straight_into_the_target) {
    for (const bool in_place : both_ways) {
        SCOPED_TRACE(in_place ? "in place" : "through a file without a name");
        temporary_folder folder;
        std::filesystem::create_directories(folder / "Docs");
        archive::test_helpers::recording_report report;
        auto flat = open_output(folder / "flat", report, false, in_place);
        ASSERT_TRUE(flat);
        EXPECT_TRUE(put(*flat, "A\\B\\C.TXT", "c"));
        flat->make_directory("A\\B");
        auto kept = open_output(folder.path(), report, true, in_place);
        ASSERT_TRUE(kept);
        // DOS names ignore case: an existing folder or file in another case is used (a file that
        // was there before is replaced); a file this archive wrote is never written over, the later
        // member goes under an 8.3 alias.
        write_file(folder / "Docs/Old.Txt", "old");
        EXPECT_TRUE(put(*kept, "DOCS\\A.TXT", "a"));
        EXPECT_TRUE(put(*kept, "docs\\OLD.TXT", "new"));
        EXPECT_TRUE(put(*kept, "DOCS\\a.txt", "a again"));
        flat.reset();
        kept.reset();
        auto docs = read_tree(folder / "Docs");
        EXPECT_EQ(docs["A.TXT"], "a");
        EXPECT_EQ(docs["Old.Txt"], "new");
        ASSERT_EQ(docs.size(), 3u);
        docs.erase("A.TXT");
        docs.erase("Old.Txt");
        EXPECT_TRUE(docs.begin()->first.ends_with("~1.TXT")) << docs.begin()->first;
        EXPECT_EQ(docs.begin()->second, "a again");
        EXPECT_EQ(read_tree(folder / "flat"), (std::map<std::string, std::string>{{"C.TXT", "c"}}));
        EXPECT_TRUE(std::filesystem::exists(folder / "Docs/A.TXT"));
        EXPECT_FALSE(std::filesystem::exists(folder / "DOCS"));
    }
}

// Nothing an archive holds is dropped or left where DOS cannot reach it: characters DOS refuses
// become "_", and a member whose DOS name an earlier member took goes under a free 8.3 alias;
// the report says so for each.
TEST(member_output, names_dos_refuses_or_already_took_are_written_so_dos_reaches_them) {
    struct rename_case {
        std::string archive_name;
        std::string written;  // the host path; "~" alone: an alias in that folder
        std::string why;      // what the report says; empty: no rename
    };
    const std::vector<rename_case> cases = {
        {"What?.txt", "What_.txt", "characters DOS refuses"},
        {"a|b<c>\"d*.txt", "a_b_c__d_.txt", "characters DOS refuses"},
        {"ends in a dot.", "ends in a dot_", "characters DOS refuses"},
        {"ends in a blank ", "ends in a blank_", "characters DOS refuses"},
        {"TIME 12:00/LOG.TXT", "TIME 12_00/LOG.TXT", "characters DOS refuses"},
        {"Read.me", "Read.me", ""},
        {"READ.ME", "~", "same DOS name"},
        {"read.me", "~", "same DOS name"},
        {"What_.txt", "~", "same DOS name"},  // what the first case was written as
        {"SUB/Read.me", "SUB/Read.me", ""},   // another folder: no clash
    };
    for (const bool in_place : both_ways) {
        SCOPED_TRACE(in_place ? "in place" : "through a file without a name");
        temporary_folder folder;
        archive::test_helpers::recording_report report;
        auto output = open_output(folder / "target", report, true, in_place);
        ASSERT_TRUE(output);
        for (const auto& c : cases) EXPECT_TRUE(put(*output, c.archive_name, c.archive_name));
        output.reset();
        auto tree = read_tree(folder / "target");
        std::size_t renamed = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.archive_name);
            if (c.written != "~") {
                EXPECT_EQ(tree[c.written], c.archive_name);
                tree.erase(c.written);
            }
            if (c.why.empty()) continue;
            ++renamed;
            bool said = false;
            for (const auto& note : report.notes)
                said = said || (note.starts_with(c.archive_name + " written as ") &&
                                note.find(c.why) != std::string::npos);
            EXPECT_TRUE(said) << "no report line says how it was written";
        }
        // The aliases: every clashing member's contents once, under a name no other file has.
        std::multiset<std::string> aliased;
        for (const auto& [name, contents] : tree) {
            if (name.ends_with("/")) continue;
            EXPECT_NE(name.find('~'), std::string::npos) << name;
            aliased.insert(contents);
        }
        EXPECT_EQ(aliased, (std::multiset<std::string>{"READ.ME", "read.me", "What_.txt"}));
        EXPECT_EQ(report.extracted.size(), cases.size());
        EXPECT_EQ(report.notes.size(), renamed);
    }
}

// A member that comes back to a folder the members left long before, after more names than
// the output keeps in memory (they went into its temporary file), still never goes over a file
// this output wrote there.
TEST(member_output, a_folder_come_back_to_after_many_others_keeps_what_was_written_there) {
    for (const bool in_place : both_ways) {
        SCOPED_TRACE(in_place ? "in place" : "through a file without a name");
        temporary_folder folder;
        archive::test_helpers::recording_report report;
        auto output = open_output(folder.path(), report, true, in_place);
        ASSERT_TRUE(output);
        auto long_name = [](int file) {
            return std::to_string(file) + " " + std::string(200, 'n') + ".txt";
        };
        for (int folder_number = 0; folder_number < 20; ++folder_number) {
            for (int file = 0; file < 20; ++file) {
                const std::string name =
                    "D" + std::to_string(folder_number) + "/" + long_name(file);
                EXPECT_TRUE(put(*output, name, name));
            }
        }
        const std::string again = "D0/" + archive::upper_case(long_name(7));
        EXPECT_TRUE(put(*output, again, "again"));
        output.reset();
        EXPECT_EQ(read_tree(folder.path())["D0/" + long_name(7)],
                  test_support::file_digest("D0/" + long_name(7)));
        ASSERT_EQ(report.notes.size(), 1u);
        EXPECT_TRUE(report.notes.front().starts_with(again + " written as D0/"))
            << report.notes.front();
        EXPECT_NE(report.notes.front().find("a member of the same DOS name was extracted before"),
                  std::string::npos)
            << report.notes.front();
    }
}

// Members flattened into one folder under one DOS name, more of them than aliases of the
// six-letter and the four-digit hashed form together: each goes under a short name of its own,
// never over one written before.
TEST(member_output, more_than_a_thousand_members_of_one_dos_name_are_all_kept) {
    constexpr int members = 1100;
    for (const bool in_place : both_ways) {
        SCOPED_TRACE(in_place ? "in place" : "through a file without a name");
        temporary_folder folder;
        archive::test_helpers::recording_report report;
        auto output = open_output(folder.path(), report, false, in_place);
        ASSERT_TRUE(output);
        std::multiset<std::string> expected;
        for (int k = 0; k < members; ++k) {
            const std::string contents = "member " + std::to_string(k);
            EXPECT_TRUE(put(*output, "D" + std::to_string(k) + "\\SAME.TXT", contents));
            expected.insert(contents);
        }
        output.reset();
        std::multiset<std::string> found;
        for (const auto& [name, contents] : read_tree(folder.path())) {
            EXPECT_TRUE(archive::is_short_name(name)) << name;
            found.insert(contents);
        }
        EXPECT_EQ(found, expected);
        EXPECT_EQ(report.extracted.size(), std::size_t{members});
        EXPECT_EQ(report.notes.size(), std::size_t{members - 1});
        EXPECT_TRUE(report.failed.empty()) << report.failed.front();
    }
}

// Files found in the target are never written over by an extractor: a member of a DOS name
// one of them holds goes under the folder's first free 8.3 alias (never a name the DOS machine
// shows for another file), and the report says so.
TEST(member_output, files_found_in_the_target_are_kept_and_members_go_under_an_alias) {
    struct found_case {
        std::string
            found;  // what the target holds before: a file, "NAME/" a folder, "NAME@" a link
        std::string member;    // the archive's name of the member
        std::string written;   // where the member goes
        std::size_t size = 5;  // the member's size (a large one outgrows the buffer)
    };
    const std::vector<found_case> cases = {
        {"README.TXT", "README.TXT", "README~1.TXT"},
        {"Old.Txt", "OLD.TXT", "OLD~1.TXT"},
        {"zip_deflate.zip", "zip_deflate.zip", "ZIP_DE~2.ZIP"},  // it shows as ZIP_DE~1.ZIP
        {"SAME~1.TXT", "SAME.TXT", "SAME.TXT"},                  // no clash: its own name
        {"DATA.BIN/", "DATA.BIN", "DATA~1.BIN"},
        {"Docs/Manual.txt", "DOCS\\MANUAL.TXT", "Docs/MANUAL~1.TXT"},
        {"BIG.DAT", "BIG.DAT", "BIG~1.DAT", 300 * 1024},
        {"LINK.TXT@", "link.txt", "LINK~1.TXT"},  // a symlink, neither followed nor replaced
        // A new long name before it in byte order takes LONGNA~1.TXT, moving it to ~2.
        {"", "long name 2.txt", "long name 2.txt"},
        {"long name.txt", "long name.txt", "LONGNA~3.TXT"},
    };
    for (const bool in_place : both_ways) {
        SCOPED_TRACE(in_place ? "in place" : "through a file without a name");
        temporary_folder folder;
        std::map<std::string, std::string> expected;
        for (const auto& c : cases) {
            if (c.found.empty()) continue;
            if (c.found.ends_with("/")) {
                std::filesystem::create_directories(folder / c.found);
                expected[c.found] = "";
            } else if (c.found.ends_with("@")) {
                const std::string link = c.found.substr(0, c.found.size() - 1);
                std::filesystem::create_symlink(folder / "README.TXT", folder / link);
                expected[c.found] = (folder / "README.TXT").string();
            } else {
                write_file(folder / c.found, "found before");
                expected[c.found] = "found before";
            }
            if (const auto slash = c.found.find('/');
                slash != std::string::npos && slash + 1 < c.found.size())
                expected[c.found.substr(0, slash + 1)] = "";
        }
        archive::test_helpers::recording_report report;
        auto output = open_output(folder.path(), report, true, in_place);
        ASSERT_TRUE(output);
        output->keep_files_found(true);
        for (const auto& c : cases) {
            const std::string contents(c.size, c.member.front());
            EXPECT_TRUE(put(*output, c.member, contents)) << c.member;
            expected[c.written] = test_support::file_digest(contents);
        }
        output.reset();
        EXPECT_EQ(read_tree(folder.path()), expected);
        EXPECT_TRUE(report.failed.empty()) << report.failed.front();
        std::size_t renamed = 0;
        for (const auto& c : cases) {
            if (c.written == c.member) continue;
            ++renamed;
            // The line names the member's folder as the archive spells it.
            std::string folder_named = c.member.substr(0, c.member.find_last_of('\\') + 1);
            std::replace(folder_named.begin(), folder_named.end(), '\\', '/');
            const std::string said = c.member + " written as " + folder_named +
                                     c.written.substr(c.written.find_last_of('/') + 1) +
                                     ": a file of that name was in the target before";
            EXPECT_NE(std::find(report.notes.begin(), report.notes.end(), said), report.notes.end())
                << said;
        }
        EXPECT_EQ(report.notes.size(), renamed);
    }
}

TEST(member_output, many_folders_while_a_member_is_open) {
    temporary_folder folder;
    archive::test_helpers::recording_report report;
    std::string problem;
    auto output = host_member_output::open(folder.path(), report, true, problem);
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->open_member("KEEP\\OPEN.TXT", 4));
    // More folders than the output keeps open: the open member's folder must survive.
    for (int i = 0; i < 700; ++i) output->make_directory("MANY\\D" + std::to_string(i));
    EXPECT_TRUE(output->write_member({reinterpret_cast<const std::uint8_t*>("open"), 4}));
    output->close_member(true);
    EXPECT_TRUE(put(*output, "MANY\\D5\\LATE.TXT", "late"));
    output.reset();
    EXPECT_EQ(test_support::read_file(folder / "KEEP/OPEN.TXT"), "open");
    EXPECT_EQ(test_support::read_file(folder / "MANY/D5/LATE.TXT"), "late");
    EXPECT_TRUE(report.failed.empty());
}

TEST(member_output, members_keep_the_time_their_archive_gives) {
    // 1994-06-15 12:30:10 local time, as a DOS directory entry stores it.
    const std::int64_t time =
        archive::unix_time_of_dos((14 << 9) | (6 << 5) | 15, (12 << 11) | (30 << 5) | 5);
    for (const bool in_place : both_ways) {
        SCOPED_TRACE(in_place ? "in place" : "through a file without a name");
        temporary_folder folder;
        archive::test_helpers::recording_report report;
        auto output = open_output(folder.path(), report, true, in_place);
        ASSERT_TRUE(output);
        ASSERT_TRUE(output->open_member("OLD.TXT", 3));
        output->set_member_time(time);
        EXPECT_TRUE(output->write_member({reinterpret_cast<const std::uint8_t*>("old"), 3}));
        output->close_member(true);
        output.reset();
        const auto written = std::filesystem::last_write_time(folder / "OLD.TXT");
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(written).time_since_epoch());
        EXPECT_EQ(seconds.count(), time);
    }
    std::tm local{};
    const std::time_t as_time = static_cast<std::time_t>(time);
    localtime_r(&as_time, &local);
    EXPECT_EQ(local.tm_year, 94);
    EXPECT_EQ(local.tm_hour, 12);
    EXPECT_EQ(local.tm_sec, 10);
    EXPECT_EQ(archive::unix_time_of_dos(0, 0), -1);  // day 0 of month 0: no date
}

// A file another process puts under a member's name while the member is being written (after
// the output listed the folder) is replaced, as a file that was there before would be; where
// files found are kept, it is kept too and the member goes under an alias.
TEST(member_output, a_name_taken_meanwhile_is_replaced_or_kept) {
    for (const bool keep_found : {false, true}) {
        for (const bool in_place : both_ways) {
            for (const std::size_t size : {std::size_t{4}, std::size_t{300 * 1024}}) {
                SCOPED_TRACE(std::string(in_place ? "in place" : "through a file without a name") +
                             (keep_found ? ", files found kept" : "") + ", " +
                             std::to_string(size) + " bytes");
                temporary_folder folder;
                archive::test_helpers::recording_report report;
                auto output = open_output(folder.path(), report, true, in_place);
                ASSERT_TRUE(output);
                output->keep_files_found(keep_found);
                EXPECT_TRUE(put(*output, "FIRST.TXT", "lists the folder"));
                ASSERT_TRUE(output->open_member("RACE.TXT", size));
                write_file(folder / "RACE.TXT", "theirs");
                const std::string ours(size, 'o');
                EXPECT_TRUE(output->write_member(
                    {reinterpret_cast<const std::uint8_t*>(ours.data()), ours.size()}));
                output->close_member(true);
                output.reset();
                std::map<std::string, std::string> expected = {{"FIRST.TXT", "lists the folder"}};
                if (keep_found) {
                    expected["RACE.TXT"] = "theirs";
                    expected["RACE~1.TXT"] = test_support::file_digest(ours);
                    EXPECT_EQ(report.notes,
                              (std::vector<std::string>{"RACE.TXT written as RACE~1.TXT: a file of "
                                                        "that name was in the target before"}));
                } else {
                    expected["RACE.TXT"] = test_support::file_digest(ours);
                }
                EXPECT_EQ(read_tree(folder.path()), expected);
                EXPECT_TRUE(report.failed.empty());
            }
        }
    }
}

// A disk that fills up (here a file size limit) on the way: a member that could not be written
// whole leaves nothing under its name, and a file it was to replace keeps its bytes. Where the
// limit's signal (SIGXFSZ) keeps its default action and ends the process, it must still leave
// nothing half-written under a member's name: the signal is held while a member is written in
// place and taken once the member is removed.
TEST(member_output, a_member_that_cannot_be_written_whole_leaves_nothing) {
    constexpr rlim_t limit = 1000;
    struct fill_case {
        std::string name;
        std::size_t size;
        bool fits;
    };
    const std::vector<fill_case> cases = {
        {"SMALL.TXT", 500, true},
        {"OVER.TXT", 2000, false},         // whole in the buffer
        {"LARGE.TXT", 300 * 1024, false},  // outgrows the buffer
        {"OLD.TXT", 2000, false},          // replaces a file that was there
    };
    for (const bool in_place : both_ways) {
        for (const bool signal_ends_the_process : {false, true}) {
            SCOPED_TRACE(std::string(in_place ? "in place" : "through a file without a name") +
                         (signal_ends_the_process ? ", SIGXFSZ ends the process" : ""));
            temporary_folder folder;
            write_file(folder / "OLD.TXT", "old bytes");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const rlimit no_core{0, 0}, file_size{limit, limit};
                setrlimit(RLIMIT_CORE, &no_core);
                setrlimit(RLIMIT_FSIZE, &file_size);
                signal(SIGXFSZ, signal_ends_the_process ? SIG_DFL : SIG_IGN);
                archive::test_helpers::recording_report report;
                std::string problem;
                auto output = host_member_output::open(folder.path(), report, true, problem);
                if (!output) _exit(100);
                output->write_small_members_in_place(in_place);
                for (const auto& c : cases) put(*output, c.name, std::string(c.size, 'x'));
                output.reset();
                _exit(static_cast<int>(report.failed.size()));
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            std::map<std::string, std::string> expected = {{"OLD.TXT", "old bytes"}};
            if (signal_ends_the_process) {
                // Ended by the signal at the first member that passes the limit.
                ASSERT_TRUE(WIFSIGNALED(status));
                EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
            } else {
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 3);
            }
            for (const auto& c : cases)
                if (c.fits) expected[c.name] = test_support::file_digest(std::string(c.size, 'x'));
            EXPECT_EQ(read_tree(folder.path()), expected);
        }
    }
}

// Files and folders found in the target under a member's name, by each rule an output can be
// given for them: replaced, kept with the member under the first free numbered name, or kept
// with the member skipped; a name another process takes while the member is written is kept
// alike. The report says where each member went or that it was skipped.
TEST(member_output, found_names_are_replaced_numbered_or_skipped_as_told) {
    using rule = host_member_output::found_names;
    struct found_case {
        rule told;
        std::vector<std::string> found;  // before the output lists the folder; "NAME/" a folder
        std::string member;
        std::string written;     // where the member goes; empty: skipped
        bool meanwhile = false;  // the first name found is made while the member is written
        std::size_t size = 5;    // a large member outgrows the buffer
    };
    const std::vector<found_case> cases = {
        {rule::replace, {"README.TXT"}, "README.TXT", "README.TXT"},
        {rule::number, {"README.TXT"}, "README.TXT", "README.2.TXT"},
        {rule::number, {"README.TXT", "readme.2.txt"}, "README.TXT", "README.3.TXT"},
        {rule::number, {"Old.Txt"}, "OLD.TXT", "OLD.2.TXT"},
        {rule::number, {"NOTES"}, "NOTES", "NOTES.2"},
        {rule::number, {"DATA.BIN/"}, "DATA.BIN", "DATA.2.BIN"},
        {rule::number, {"DOCS/Manual.txt"}, "DOCS\\MANUAL.TXT", "DOCS/MANUAL.2.TXT"},
        {rule::number, {"BIG.DAT"}, "BIG.DAT", "BIG.2.DAT", false, 300 * 1024},
        {rule::number, {"RACE.TXT"}, "RACE.TXT", "RACE.2.TXT", true},
        {rule::number, {"RACE.TXT"}, "RACE.TXT", "RACE.2.TXT", true, 300 * 1024},
        {rule::skip, {"README.TXT"}, "README.TXT", ""},
        {rule::skip, {"DATA.BIN/"}, "DATA.BIN", ""},
        {rule::skip, {"RACE.TXT"}, "RACE.TXT", "", true},
        {rule::skip, {"RACE.TXT"}, "RACE.TXT", "", true, 300 * 1024},
        {rule::skip, {"OTHER.TXT"}, "README.TXT", "README.TXT"},
    };
    for (const bool in_place : both_ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(in_place ? "in place: " : "through a file without a name: ") +
                         c.member + " -> " + c.written);
            temporary_folder folder;
            std::map<std::string, std::string> expected;
            const auto make_found = [&](const std::string& found) {
                if (found.ends_with("/")) {
                    std::filesystem::create_directories(folder / found);
                    expected[found] = "";
                } else {
                    std::filesystem::create_directories((folder / found).parent_path());
                    write_file(folder / found, "found before");
                    expected[found] = "found before";
                }
                if (const auto slash = found.find('/'); slash != std::string::npos)
                    expected[found.substr(0, slash + 1)] = "";
            };
            for (std::size_t at = c.meanwhile ? 1 : 0; at < c.found.size(); ++at)
                make_found(c.found[at]);
            archive::test_helpers::recording_report report;
            auto output = open_output(folder.path(), report, true, in_place);
            ASSERT_TRUE(output);
            output->on_found_names(c.told);
            const std::string contents(c.size, 'm');
            if (c.meanwhile) {
                ASSERT_TRUE(output->open_member(c.member, contents.size()));
                make_found(c.found.front());
                EXPECT_TRUE(output->write_member(
                    {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()}));
                output->close_member(true);
            } else {
                EXPECT_EQ(put(*output, c.member, contents), !c.written.empty());
            }
            output.reset();
            if (!c.written.empty()) expected[c.written] = test_support::file_digest(contents);
            EXPECT_EQ(read_tree(folder.path()), expected);
            EXPECT_TRUE(report.failed.empty()) << report.failed.front();
            std::vector<std::string> said;
            if (c.written.empty()) {
                said.push_back(c.member + " not written: a file of that name is in the target");
            } else if (c.written != c.member && c.told != rule::replace) {
                said.push_back(c.member + " written as " + c.written +
                               ": a file of that name was in the target before");
            }
            EXPECT_EQ(report.notes, said);
            EXPECT_EQ(report.extracted.size(), c.written.empty() ? 0u : 1u);
        }
    }
}

TEST(console_report, lines_summary_and_exit_code) {
    char text[1024] = {};
    std::FILE* screen = fmemopen(text, sizeof text - 1, "w");
    ASSERT_TRUE(screen);
    console_report report(screen);
    report.member_extracted("DOCS/READ\x82.TXT");
    report.member_extracted("DOCS/READ\x82.TXT");  // a reader repeating the output's line
    report.set_name_encoding(name_encoding::utf8);
    report.member_extracted("\xC3\xA9.TXT");  // a UTF-8 name shown in code page 437
    report.member_failed("BAD.EXE", "CRC error");
    report.note("Volume label: DISK1");
    report.print_summary();
    EXPECT_EQ(report.exit_code(), 1);
    std::fclose(screen);
    EXPECT_STREQ(text,
                 "Extracting: DOCS\\READ\x82.TXT\r\n"
                 "Extracting: \x82.TXT\r\n"
                 "Error: BAD.EXE - CRC error\r\n"
                 "Volume label: DISK1\r\n"
                 "2 file(s) extracted, 1 error(s)\r\n");
    console_report clean(stdout);
    EXPECT_EQ(clean.exit_code(), 0);
}

// Run from a host shell the tool writes to a host terminal, which shows UTF-8.
TEST(console_report, host_terminal_gets_utf8) {
    char text[256] = {};
    std::FILE* screen = fmemopen(text, sizeof text - 1, "w");
    ASSERT_TRUE(screen);
    console_report report(screen, true);
    report.member_extracted("DOCS/READ\x82.TXT");
    report.set_name_encoding(name_encoding::utf8);
    report.member_failed("\xC3\xA9.TXT", "CRC error");  // a UTF-8 name stays itself
    std::fclose(screen);
    EXPECT_STREQ(text,
                 "Extracting: DOCS\\READ\xC3\xA9.TXT\r\n"
                 "Error: \xC3\xA9.TXT - CRC error\r\n");
}

}  // namespace
}  // namespace extractors
