// The command-line parser: redirections as COMMAND.COM finds them, command names and arguments.
#include "machine/interpreter/parsed_command_line.h"

#include <gtest/gtest.h>

#include "machine/interpreter/builtin_commands.h"

TEST(command_line, finds_redirections_as_command_com_does) {
    struct case_row {
        const char* line;
        const char* command;
        const char* input;   // nullptr: none
        const char* output;  // nullptr: none
        bool append;
    };
    for (const auto& row : {
             case_row{"cd>dir", "cd", nullptr, "dir", false},
             {"subst>suba", "subst", nullptr, "suba", false},
             {"subst a: /d>nul", "subst a: /d", nullptr, "nul", false},
             {"cd c:\\dos\\kvt$$$.$$$>nul", "cd c:\\dos\\kvt$$$.$$$", nullptr, "nul", false},
             {"copy vasb.usr vasb.old>nul", "copy vasb.usr vasb.old", nullptr, "nul", false},
             {"echo a >>  log b", "echo a   b", nullptr, "log", true},
             {"dir >first >second", "dir", nullptr, "second", false},
             {"dir >x/w", "dir  /w", nullptr, "x", false},
             {"sort<in>out", "sort", "in", "out", false},
             {"type <a<b", "type", "b", nullptr, false},
             {"echo \"a>b\" c", "echo \"a>b\" c", nullptr, nullptr, false},
             {"echo \"a|b\">x", "echo \"a|b\"", nullptr, "x", false},
             {"  dir  ", "dir", nullptr, nullptr, false},
         }) {
        auto parsed = dos::parse_command_line(row.line);
        EXPECT_EQ(parsed.command, row.command) << row.line;
        EXPECT_EQ(parsed.input, row.input ? std::optional<std::string>(row.input) : std::nullopt)
            << row.line;
        EXPECT_EQ(parsed.output, row.output ? std::optional<std::string>(row.output) : std::nullopt)
            << row.line;
        EXPECT_EQ(parsed.append, row.append) << row.line;
        EXPECT_FALSE(parsed.missing_name) << row.line;
        EXPECT_FALSE(parsed.pipe) << row.line;
    }
    EXPECT_TRUE(dos::parse_command_line("echo hi | sort").pipe);
    EXPECT_TRUE(dos::parse_command_line("echo \"a\"|more").pipe);
    EXPECT_TRUE(dos::parse_command_line("dir >").missing_name);
    EXPECT_TRUE(dos::parse_command_line("dir > /w").missing_name);
    using commands = std::vector<std::string>;
    EXPECT_EQ(dos::split_pipeline("dir"), commands{"dir"});
    EXPECT_EQ(dos::split_pipeline("type a | sort /r|more"),
              (commands{"type a ", " sort /r", "more"}));
    EXPECT_EQ(dos::split_pipeline("echo \"a|b\"|find \"|\""),
              (commands{"echo \"a|b\"", "find \"|\""}));
    EXPECT_EQ(dos::split_pipeline("dir >|more"), (commands{"dir >", "more"}));
    EXPECT_EQ(dos::split_pipeline("|"), (commands{"", ""}));
}

TEST(command_line, splits_command_names_and_arguments) {
    struct case_row {
        const char* command;
        const char* name;
        const char* tail;
    };
    for (const auto& row : {case_row{"cd\\", "cd", "\\"},
                            {"CD..", "CD", ".."},
                            {"dir/w", "dir", "/w"},
                            {"echo.", "echo", "."},
                            {"3 -d -$ -e a:\\x.zip c:\\t", "3", " -d -$ -e a:\\x.zip c:\\t"},
                            {"cdrom x", "cdrom", " x"},
                            {"a.exe/q", "a.exe", "/q"},
                            {"c:\\bin\\tool.com x", "c:\\bin\\tool.com", " x"}}) {
        auto words = dos::split_command(row.command, dos::is_builtin_name);
        EXPECT_EQ(words.name, row.name) << row.command;
        EXPECT_EQ(words.tail, row.tail) << row.command;
    }
    EXPECT_EQ(dos::split_arguments(" a: c:\\x/d  y,z;w=v \"q r\""),
              (std::vector<std::string>{"a:", "c:\\x", "/d", "y", "z", "w", "v", "q r"}));
    EXPECT_TRUE(dos::split_arguments("   ").empty());
    EXPECT_EQ(dos::split_program_words(" -d \"My  Zip.zip\" a:\\x/d,y \"\" q\"r s\""),
              (std::vector<std::string>{"-d", "My  Zip.zip", "a:\\x/d,y", "", "qr s"}));
}
