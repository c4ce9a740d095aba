// Resolution of DOS paths onto the host, current drive and directories, and the session that
// carries them from one process to the next.
#include "machine/dos/dos_machine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support/files.h"
#include "test_support/temporary_machine.h"

namespace fs = std::filesystem;
using dos::error_kind;

namespace {

error_kind failure_of(const dos::dos_machine& machine, const std::string& path) {
    try {
        machine.resolve_existing(path);
    } catch (const dos::dos_error& error) {
        return error.kind();
    }
    ADD_FAILURE() << path << " resolved";
    return error_kind::invalid_parameter;
}

}  // namespace

TEST(dos_machine, finds_existing_names_in_any_case_and_creates_new_ones_as_written) {
    test_support::temporary_machine test;
    fs::create_directories(test.c_drive / "Games" / "sub");
    test_support::write_file(test.c_drive / "Games" / "Read.Me", "x");

    auto found = test.machine->resolve("c:\\GAMES\\read.me");
    EXPECT_TRUE(found.exists);
    EXPECT_FALSE(found.is_directory);
    EXPECT_EQ(found.host_path, test.c_drive / "Games" / "Read.Me");
    EXPECT_EQ(found.dos_path, "C:\\GAMES\\READ.ME");

    auto fresh = test.machine->resolve("games\\New.Txt");
    EXPECT_FALSE(fresh.exists);
    EXPECT_EQ(fresh.host_path, test.c_drive / "Games" / "New.Txt");
    EXPECT_EQ(fresh.dos_path, "C:\\GAMES\\NEW.TXT");
}

TEST(dos_machine, dot_dot_never_climbs_above_the_root) {
    test_support::temporary_machine test;
    fs::create_directories(test.c_drive / "a" / "b");
    EXPECT_EQ(test.machine->resolve("c:\\..\\..\\x").host_path, test.c_drive / "x");
    test.machine->change_directory("\\a\\b");
    auto up = test.machine->resolve("..\\..\\..\\..\\y");
    EXPECT_EQ(up.host_path, test.c_drive / "y");
    EXPECT_EQ(up.dos_path, "C:\\Y");
    EXPECT_EQ(test.machine->resolve("..\\.\\z").dos_path, "C:\\A\\Z");
}

TEST(dos_machine, refuses_symlinks_leading_outside_the_drive) {
    test_support::temporary_machine test;
    fs::create_directories(test.root / "outside");
    test_support::write_file(test.root / "outside" / "secret", "s");
    fs::create_directories(test.c_drive / "inner");
    test_support::write_file(test.c_drive / "inner" / "file", "f");
    fs::create_directory_symlink(test.root / "outside", test.c_drive / "out");
    fs::create_symlink(test.root / "outside" / "secret", test.c_drive / "secret");
    fs::create_directory_symlink(test.c_drive / "inner", test.c_drive / "alias");

    EXPECT_EQ(failure_of(*test.machine, "c:\\out\\secret"), error_kind::access_denied);
    EXPECT_EQ(failure_of(*test.machine, "c:\\OUT"), error_kind::access_denied);
    EXPECT_EQ(failure_of(*test.machine, "c:\\secret"), error_kind::access_denied);
    EXPECT_THROW(test.machine->resolve("c:\\out\\new"), dos::dos_error);
    EXPECT_TRUE(test.machine->resolve_existing("c:\\alias\\file").exists);
}

TEST(dos_machine, reports_missing_files_folders_drives_and_illegal_names) {
    test_support::temporary_machine test;
    fs::create_directories(test.c_drive / "dir");
    test_support::write_file(test.c_drive / "plain", "p");
    struct case_row {
        const char* path;
        error_kind kind;
    };
    for (const auto& row : {case_row{"c:\\dir\\missing", error_kind::file_not_found},
                            {"c:\\nodir\\file", error_kind::path_not_found},
                            {"c:\\plain\\file", error_kind::path_not_found},
                            {"c:\\dir\\a+b", error_kind::path_not_found},
                            {"c:\\a.b.c", error_kind::file_not_found},  // a long name, looked up
                            {"c:\\a|b", error_kind::path_not_found},
                            {"c:\\con\\file", error_kind::path_not_found},
                            {"a:\\file", error_kind::invalid_drive},
                            {"q:file", error_kind::invalid_drive}}) {
        EXPECT_EQ(failure_of(*test.machine, row.path), row.kind) << row.path;
    }
}

TEST(dos_machine, device_names_are_never_host_files) {
    test_support::temporary_machine test;
    for (const char* path : {"nul", "C:\\NUL.TXT", "c:\\missing\\Nul", "con", "prn.lst", "lpt3"}) {
        auto device = test.machine->resolve(path);
        EXPECT_NE(device.device, archive::device_kind::none) << path;
        EXPECT_TRUE(device.host_path.empty()) << path;
    }
    EXPECT_EQ(test.machine->resolve("nul.txt").device, archive::device_kind::nul);
    EXPECT_TRUE(fs::is_empty(test.c_drive));
}

TEST(dos_machine, c_dos_lives_in_the_machine_directory_and_always_exists) {
    test_support::temporary_machine test;
    auto dos_folder = test.machine->resolve_existing("c:\\dos");
    EXPECT_TRUE(dos_folder.is_directory);
    EXPECT_EQ(dos_folder.host_path, test.machine_directory / "DOS");
    auto work = test.machine->resolve("c:\\Dos\\kvt$$$.$$$");
    EXPECT_EQ(work.host_path, test.machine_directory / "DOS" / "kvt$$$.$$$");
    EXPECT_EQ(work.dos_path, "C:\\DOS\\KVT$$$.$$$");
    EXPECT_FALSE(fs::exists(test.c_drive / "dos"));

    fs::remove_all(test.machine_directory / "DOS");
    EXPECT_TRUE(test.machine->resolve_existing("c:\\dos").is_directory);

    auto root = test.machine->list_directory(test.machine->resolve_existing("c:\\"));
    ASSERT_EQ(root.size(), 1U);
    EXPECT_EQ(root[0].name, "DOS");
}

TEST(dos_machine, mounted_drives_and_current_directories_per_drive) {
    test_support::temporary_machine test;
    fs::create_directories(test.root / "d" / "Work");
    fs::create_directories(test.c_drive / "sub");
    auto machine = test.open({{'D', test.root / "d"}});

    machine->change_directory("d:\\work");
    EXPECT_EQ(machine->current_drive(), 'C');
    EXPECT_EQ(machine->current_directory('C'), "C:\\");
    EXPECT_EQ(machine->current_directory('D'), "D:\\WORK");
    machine->set_current_drive('d');
    EXPECT_EQ(machine->resolve("x.txt").host_path, test.root / "d" / "Work" / "x.txt");
    EXPECT_EQ(machine->resolve("c:sub").host_path, test.c_drive / "sub");

    EXPECT_THROW(machine->change_directory("d:\\missing"), dos::dos_error);
    EXPECT_EQ(machine->current_directory('D'), "D:\\WORK");
    EXPECT_THROW(machine->set_current_drive('a'), dos::dos_error);
    EXPECT_EQ(machine->current_drive(), 'D');
}

TEST(dos_machine, a_child_joins_the_session_and_hands_its_changes_back) {
    test_support::temporary_machine test;
    fs::create_directories(test.machine_directory / "DOS" / "KVT$$$.$$$");
    auto child = test.open();
    EXPECT_EQ(child->current_directory('C'), "C:\\");
    child->change_directory("c:\\dos\\kvt$$$.$$$");
    child.reset();

    EXPECT_EQ(test.machine->current_directory('C'), "C:\\");
    test.machine->reload_session();
    EXPECT_EQ(test.machine->current_directory('C'), "C:\\DOS\\KVT$$$.$$$");
}

TEST(dos_machine, settings_come_from_the_environment) {
    test_support::temporary_machine test;
    ::setenv("DOSMACHINE", test.machine_directory.c_str(), 1);
    ::setenv("DOSDRIVE_C", test.c_drive.c_str(), 1);
    ::setenv("DOSDRIVE_E", (test.root / "missing").c_str(), 1);
    ::setenv("DOSDRIVE_F", test.root.c_str(), 1);
    ::unsetenv("DOSSESSION");
    fs::path session;
    {
        auto first = dos::dos_machine::from_environment();
        session = first->session_file();
        ASSERT_NE(std::getenv("DOSSESSION"), nullptr);
        EXPECT_EQ(fs::path(std::getenv("DOSSESSION")), session);
        EXPECT_TRUE(first->drive_exists('F'));
        EXPECT_FALSE(first->drive_exists('E'));
        first->set_current_drive('F');

        auto joined = dos::dos_machine::from_environment();
        EXPECT_EQ(joined->session_file(), session);
        EXPECT_EQ(joined->current_drive(), 'F');
        EXPECT_EQ(joined->resolve("c:\\x").host_path, test.c_drive / "x");
    }
    EXPECT_FALSE(fs::exists(session));
    for (const char* name :
         {"DOSMACHINE", "DOSDRIVE_C", "DOSDRIVE_E", "DOSDRIVE_F", "DOSSESSION"}) {
        ::unsetenv(name);
    }
}

// DOSMAXOUTPUT, the bound on what one run of an extractor writes: bytes, K, M or G (of 1024),
// 0 for none; anything else is no size and says so.
TEST(dos_machine, the_output_limit_setting_is_a_size) {
    const std::vector<std::pair<const char*, std::optional<std::uint64_t>>> cases = {
        {"0", 0},
        {"5000", 5000},
        {"64K", 64u << 10},
        {"3m", 3u << 20},
        {"2G", 2ull << 30},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"1.5G", std::nullopt},
        {"-1", std::nullopt},
        {"12T", std::nullopt},
        {" 1K", std::nullopt},
        {"1 K", std::nullopt},
        {"99999999999G", std::nullopt},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(dos::size_setting_value(text), bytes) << "'" << text << "'";
        ::setenv(dos::max_output_variable, text, 1);
        std::string problem;
        const auto setting = dos::max_output_from_environment(problem);
        EXPECT_EQ(setting, bytes) << "'" << text << "'";
        // Set to nothing it is unset; set to what is no size it says so.
        EXPECT_EQ(problem.empty(), bytes.has_value() || *text == '\0') << problem;
        if (!problem.empty()) {
            EXPECT_NE(problem.find(std::string("DOSMAXOUTPUT=") + text), std::string::npos)
                << problem;
        }
    }
    ::unsetenv(dos::max_output_variable);
    std::string problem;
    EXPECT_EQ(dos::max_output_from_environment(problem), std::nullopt);
    EXPECT_TRUE(problem.empty());
}

// A program that starts no others joins a session handed down to it, but one it opens stays in
// its memory: no file in sessions/, nothing set for children, its changes kept while it runs.
TEST(dos_machine, a_program_starting_no_others_keeps_a_session_it_opens_in_memory) {
    test_support::temporary_machine test;
    const fs::path machine_directory = test.root / "fresh_machine";
    ::setenv("DOSMACHINE", machine_directory.c_str(), 1);
    ::setenv("DOSDRIVE_C", test.c_drive.c_str(), 1);
    ::unsetenv("DOSSESSION");
    fs::create_directories(test.c_drive / "games");
    {
        auto alone = dos::dos_machine::from_environment(dos::session_sharing::none);
        EXPECT_EQ(alone->session_file(), fs::path());
        EXPECT_EQ(std::getenv("DOSSESSION"), nullptr);
        alone->change_directory("c:\\games");
        EXPECT_EQ(alone->current_directory('C'), "C:\\GAMES");
        EXPECT_EQ(alone->resolve("x").host_path, test.c_drive / "games" / "x");
        alone->reload_session();
        EXPECT_EQ(alone->current_directory('C'), "C:\\GAMES");
        EXPECT_FALSE(alone->change_unsaved());
        EXPECT_EQ(alone->machine_directory_problem(), std::nullopt);
    }
    EXPECT_FALSE(fs::exists(machine_directory / "sessions"));

    // Handed down, the session is joined and read as by any program (this process opened it).
    test.machine->change_directory("c:\\games");
    ::setenv("DOSSESSION", test.machine->session_file().c_str(), 1);
    auto joined = dos::dos_machine::from_environment(dos::session_sharing::none);
    EXPECT_EQ(joined->session_file(), test.machine->session_file());
    EXPECT_EQ(joined->current_directory('C'), "C:\\GAMES");
    for (const char* name : {"DOSMACHINE", "DOSDRIVE_C", "DOSSESSION"}) ::unsetenv(name);
}

// A session is new unless handed down from this process or an ancestor: a file left by a
// process that died (its id now reused by this one) or one of an unrelated process is never
// taken up, and a file of a process that no longer runs is swept.
TEST(dos_machine, a_session_is_never_adopted_from_another_process) {
    test_support::temporary_machine test;
    ::setenv("DOSMACHINE", test.machine_directory.c_str(), 1);
    ::setenv("DOSDRIVE_C", test.c_drive.c_str(), 1);
    fs::create_directories(test.machine_directory / "sessions");
    fs::create_directories(test.root / "elsewhere");
    const std::string adopted_state =
        "c " + (test.root / "elsewhere").string() + "\ndrive D\ndir C \\DEEP\n";

    pid_t unrelated = ::fork();  // alive, but no ancestor of ours
    if (unrelated == 0) {
        ::pause();
        ::_exit(0);
    }
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);

    struct case_row {
        const char* what;
        std::string file_name;
        std::string owner_line;
        bool handed_down;  // named by DOSSESSION
    };
    for (const auto& row :
         {case_row{"a file named by our own process id", std::to_string(::getpid()), "", false},
          {"the same, with our id as owner", std::to_string(::getpid()),
           "owner " + std::to_string(::getpid()) + "\n", false},
          {"handed down without an owner", "old", "", true},
          {"handed down from an unrelated process", std::to_string(unrelated) + ".1",
           "owner " + std::to_string(unrelated) + "\n", true},
          {"handed down from a process that ended", std::to_string(dead) + ".2",
           "owner " + std::to_string(dead) + "\n", true}}) {
        const fs::path left = test.machine_directory / "sessions" / row.file_name;
        test_support::write_file(left, row.owner_line + adopted_state);
        if (row.handed_down) {
            ::setenv("DOSSESSION", left.c_str(), 1);
        } else {
            ::unsetenv("DOSSESSION");
        }
        auto machine = dos::dos_machine::from_environment();
        EXPECT_NE(machine->session_file(), left) << row.what;
        EXPECT_EQ(machine->current_drive(), 'C') << row.what;
        EXPECT_EQ(machine->current_directory('C'), "C:\\") << row.what;
        EXPECT_EQ(machine->resolve("c:\\x").host_path, test.c_drive / "x") << row.what;
        // What this process hands down is joined by it and its children.
        ::setenv("DOSSESSION", machine->session_file().c_str(), 1);
        machine->set_current_drive('C');
        EXPECT_EQ(dos::dos_machine::from_environment()->session_file(), machine->session_file());
    }
    EXPECT_FALSE(
        fs::exists(test.machine_directory / "sessions" / (std::to_string(dead) + ".2")));  // swept
    ::kill(unrelated, SIGKILL);
    ::waitpid(unrelated, nullptr, 0);
    for (const char* name : {"DOSMACHINE", "DOSDRIVE_C", "DOSSESSION"}) ::unsetenv(name);
}

// The session file keeps each field on a line of its own whatever a host folder is named: a
// drive folder whose name holds a line end and a field of its own stays one folder for every
// program joining the session.
TEST(dos_machine, no_folder_name_forges_a_field_of_the_session_file) {
    test_support::temporary_machine test;
    fs::create_directories(test.root / "elsewhere");
    for (const std::string& name :
         std::vector<std::string>{"x\nc " + (test.root / "elsewhere").string(),
                                  "y\ndrive D\ndir C \\DEEP", "%0A\\%25z", "tab\there\rcr"}) {
        const fs::path forged = test.root / name;
        fs::create_directories(forged);
        dos::machine_settings settings;
        settings.machine_directory = test.machine_directory;
        settings.mounts['C'] = forged;
        settings.mounts['D'] = test.root / "elsewhere";
        settings.session_file = test.root / "forged_session";
        fs::remove(settings.session_file);
        dos::dos_machine opener(settings);
        settings.mounts['C'] = test.c_drive;
        dos::dos_machine child(settings);
        EXPECT_EQ(child.resolve("c:\\w.txt").host_path, forged / "w.txt") << name;
        EXPECT_EQ(child.current_drive(), 'C') << name;
        EXPECT_EQ(child.current_directory('C'), "C:\\") << name;
    }
}

// A drive's host folder whose name holds a control character is refused when the machine is set
// up, with a message naming the drive and showing the name.
TEST(dos_machine, a_drive_folder_named_with_control_characters_is_refused) {
    test_support::temporary_machine test;
    ::setenv("DOSMACHINE", test.machine_directory.c_str(), 1);
    ::unsetenv("DOSSESSION");
    struct case_row {
        const char* variable;
        std::string name;
        std::string shown;  // in the message
    };
    for (const auto& row : {case_row{"DOSDRIVE_C", "x\nc /elsewhere", "drive C: the host folder"},
                            {"DOSDRIVE_C", "bell\a", "bell\\x07"},
                            {"DOSDRIVE_E", "tab\tbed", "drive E: the host folder"},
                            {"DOSDRIVE_E", "del\x7f", "del\\x7F"}}) {
        const fs::path folder = test.root / row.name;
        fs::create_directories(folder);
        ::setenv("DOSDRIVE_C", test.c_drive.c_str(), 1);
        ::setenv(row.variable, folder.c_str(), 1);
        try {
            dos::dos_machine::from_environment();
            ADD_FAILURE() << row.name << " taken";
        } catch (const dos::dos_error& error) {
            EXPECT_NE(std::string(error.what()).find(row.shown), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("control character"), std::string::npos)
                << error.what();
        }
        ::unsetenv(row.variable);
    }
    // The folder a program starts in is C: when DOSDRIVE_C is unset.
    ::unsetenv("DOSDRIVE_C");
    const fs::path started = test.root / "start\nc here";
    fs::create_directories(started);
    const fs::path before = fs::current_path();
    fs::current_path(started);
    EXPECT_THROW(dos::dos_machine::from_environment(), dos::dos_error);
    // A program joining a session takes C: from it, wherever it is started (a child started in a
    // folder of C: whose name holds one).
    ::setenv("DOSSESSION", test.machine->session_file().c_str(), 1);
    EXPECT_EQ(dos::dos_machine::from_environment()->resolve("c:\\x").host_path, test.c_drive / "x");
    fs::current_path(before);
    for (const char* name : {"DOSMACHINE", "DOSDRIVE_C", "DOSDRIVE_E", "DOSSESSION"}) {
        ::unsetenv(name);
    }
}
