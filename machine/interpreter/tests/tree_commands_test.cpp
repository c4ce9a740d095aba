// MOVE, XCOPY and TREE against outputs made by hand, and EDIT's absence said.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "machine/interpreter/tests/dos_session.h"

namespace {

using test_support::read_file;
using test_support::write_file;

// C:\T with two files and a folder holding a file and an empty folder; C:\DEST empty.
void make_tree(const dos_session& session) {
    fs::create_directories(session.c_drive / "t" / "sub" / "empty");
    fs::create_directories(session.c_drive / "dest");
    write_file(session.c_drive / "t" / "a.txt", "a");
    write_file(session.c_drive / "t" / "b.txt", "b");
    write_file(session.c_drive / "t" / "sub" / "inner.txt", "i");
}

// Every entry below a host folder, as relative paths, folders ending in "/".
std::vector<std::string> entries_below(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        names.push_back(entry.is_directory() ? name + "/" : name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(tree_commands, move_takes_files_into_a_folder_or_onto_a_name_and_renames_folders) {
    struct case_row {
        const char* line;
        std::string output;
        std::vector<std::string> t;     // left in C:\T
        std::vector<std::string> dest;  // in C:\DEST
    };
    const std::vector<std::string> whole_t = {"a.txt", "b.txt", "sub/", "sub/empty/",
                                              "sub/inner.txt"};
    const std::vector<std::string> sub_only = {"sub/", "sub/empty/", "sub/inner.txt"};
    const std::vector<case_row> rows = {
        {"move t\\a.txt dest",
         "C:\\T\\A.TXT => C:\\DEST\\A.TXT [ok]\r\n",
         {"b.txt", "sub/", "sub/empty/", "sub/inner.txt"},
         {"a.txt"}},
        {"move t\\*.txt dest",
         "C:\\T\\A.TXT => C:\\DEST\\A.TXT [ok]\r\nC:\\T\\B.TXT => C:\\DEST\\B.TXT [ok]\r\n",
         sub_only,
         {"a.txt", "b.txt"}},
        {"move t\\a.txt,t\\b.txt c:\\dest\\",
         "C:\\T\\A.TXT => C:\\DEST\\A.TXT [ok]\r\nC:\\T\\B.TXT => C:\\DEST\\B.TXT [ok]\r\n",
         sub_only,
         {"a.txt", "b.txt"}},
        {"move t\\a.txt t\\new.txt",
         "C:\\T\\A.TXT => C:\\T\\NEW.TXT [ok]\r\n",
         {"b.txt", "new.txt", "sub/", "sub/empty/", "sub/inner.txt"},
         {}},
        {"move /y t\\a.txt t\\b.txt",
         "C:\\T\\A.TXT => C:\\T\\B.TXT [ok]\r\n",
         {"b.txt", "sub/", "sub/empty/", "sub/inner.txt"},
         {}},
        {"move t\\sub t\\renamed",
         "C:\\T\\SUB => C:\\T\\RENAMED [ok]\r\n",
         {"a.txt", "b.txt", "renamed/", "renamed/empty/", "renamed/inner.txt"},
         {}},
        {"move t\\*.txt t\\one.txt",
         "Cannot move multiple files to a single file\r\n",
         whole_t,
         {}},
        {"move t\\none.txt dest", "File not found - T\\NONE.TXT\r\n", whole_t, {}},
        {"move t\\a.txt", "Required parameter missing\r\n", whole_t, {}},
        {"move /x t\\a.txt dest", "Invalid switch - /X\r\n", whole_t, {}},
    };
    for (const auto& row : rows) {
        dos_session session;
        make_tree(session);
        auto run = session.run(row.line);
        EXPECT_EQ(run.output, row.output) << row.line;
        EXPECT_EQ(entries_below(session.c_drive / "t"), row.t) << row.line;
        EXPECT_EQ(entries_below(session.c_drive / "dest"), row.dest) << row.line;
    }
    dos_session session;
    make_tree(session);
    session.run("move t\\a.txt t\\b.txt");
    EXPECT_EQ(read_file(session.c_drive / "t" / "b.txt"), "a");
}

TEST(tree_commands, xcopy_copies_folders_below_with_s_and_empty_ones_with_e) {
    struct case_row {
        const char* line;
        std::string output;
        int status;
        const char* folder;  // in C:
        std::vector<std::string> made;
    };
    const std::vector<case_row> rows = {
        {"xcopy t dest",
         "C:\\T\\A.TXT\r\nC:\\T\\B.TXT\r\n        2 File(s) copied\r\n",
         0,
         "dest",
         {"a.txt", "b.txt"}},
        {"xcopy t dest /s",
         "C:\\T\\A.TXT\r\nC:\\T\\B.TXT\r\nC:\\T\\SUB\\INNER.TXT\r\n        3 File(s) copied\r\n",
         0,
         "dest",
         {"a.txt", "b.txt", "sub/", "sub/inner.txt"}},
        {"xcopy t dest /s /e",
         "C:\\T\\A.TXT\r\nC:\\T\\B.TXT\r\nC:\\T\\SUB\\INNER.TXT\r\n        3 File(s) copied\r\n",
         0,
         "dest",
         {"a.txt", "b.txt", "sub/", "sub/empty/", "sub/inner.txt"}},
        {"xcopy t\\*.txt newdir",
         "C:\\T\\A.TXT\r\nC:\\T\\B.TXT\r\n        2 File(s) copied\r\n",
         0,
         "newdir",
         {"a.txt", "b.txt"}},
        {"xcopy t\\sub\\inner.txt dest\\copy.txt",
         "C:\\T\\SUB\\INNER.TXT\r\n        1 File(s) copied\r\n",
         0,
         "dest",
         {"copy.txt"}},
        {"xcopy t\\*.zip dest",
         "File not found - T\\*.ZIP\r\n        0 File(s) copied\r\n",
         1,
         "dest",
         {}},
        {"xcopy t t\\sub /s",
         "Cannot perform a cyclic copy\r\n",
         4,
         "t\\sub",
         {"empty/", "inner.txt"}},
    };
    for (const auto& row : rows) {
        dos_session session;
        make_tree(session);
        auto run = session.run(row.line);
        EXPECT_EQ(run.output, row.output) << row.line;
        EXPECT_EQ(run.status, row.status) << row.line;
        std::string folder = row.folder;
        std::replace(folder.begin(), folder.end(), '\\', '/');
        EXPECT_EQ(entries_below(session.c_drive / folder), row.made) << row.line;
    }
}

TEST(tree_commands, tree_draws_the_folders_and_with_f_their_files) {
    dos_session session;
    make_tree(session);
    struct case_row {
        const char* line;
        std::string drawing;  // after the heading and the serial number
    };
    for (const auto& row : {
             case_row{"tree t",
                      "C:\\T\r\n\u2514\u2500\u2500\u2500SUB\r\n    "
                      "\u2514\u2500\u2500\u2500EMPTY\r\n"},
             {"tree t /a", "C:\\T\r\n\\---SUB\r\n    \\---EMPTY\r\n"},
             {"tree /f /a t",
              "C:\\T\r\n|   A.TXT\r\n|   B.TXT\r\n|\r\n\\---SUB\r\n    |   INNER.TXT\r\n    |\r\n"
              "    \\---EMPTY\r\n"},
             {"tree c:\\ /a",
              "C:\\\r\n+---DEST\r\n+---DOS\r\n\\---T\r\n    \\---SUB\r\n"
              "        \\---EMPTY\r\n"},
             {"tree t\\sub\\empty", "C:\\T\\SUB\\EMPTY\r\nNo subdirectories exist\r\n\r\n"},
         }) {
        auto run = session.run(row.line);
        std::regex heading(
            "Directory PATH listing\r\nVolume Serial Number is [0-9A-F]{4}-[0-9A-F]{4}\r\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.output, match, heading)) << row.line << run.output;
        EXPECT_EQ(match.position(0), 0) << row.line;
        EXPECT_EQ(match.suffix().str(), row.drawing) << row.line;
    }
    EXPECT_EQ(session.run("tree nothere").output, "Invalid path - NOTHERE\r\n");
}

// EDIT is said to be absent; a host program of that name is never run in its place.
TEST(tree_commands, edit_says_it_is_not_there) {
    dos_session session;
    write_file(session.c_drive / "edit", "#!/bin/sh\necho host edit\n");
    ::chmod((session.c_drive / "edit").c_str(), 0755);
    auto run = session.run("edit a.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.rfind("EDIT is not part of this DOS machine", 0), 0U) << run.output;
}
