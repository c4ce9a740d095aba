// Parsing of DOS path texts: drives, root, names DOS refuses, device names.
#include "machine/dos/dos_path.h"

#include <gtest/gtest.h>

#include "machine/dos/dos_error.h"

TEST(dos_path, splits_drive_root_and_names) {
    auto parsed = dos::parse_path("c:\\dos\\kvt$$$.$$$");
    EXPECT_EQ(parsed.drive, 'C');
    EXPECT_TRUE(parsed.from_root);
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"dos", "kvt$$$.$$$"}));

    auto relative = dos::parse_path("a:..\\foo.");
    EXPECT_EQ(relative.drive, 'A');
    EXPECT_FALSE(relative.from_root);
    EXPECT_EQ(relative.names, (std::vector<std::string>{"..", "foo"}));

    auto bare = dos::parse_path("d:");
    EXPECT_TRUE(bare.names.empty());
    EXPECT_TRUE(dos::parse_path("\\").from_root);
}

TEST(dos_path, refuses_names_dos_does_not_allow) {
    for (const char* text :
         {"a+b",    "a=b",       "a;b",    "a,b",       "a|b",    "a<b",      "a>b",
          "a[b",    "a]b",       "a\"b",   "a/b",       "x\\a:b", "a*",       "a?",
          "a\\\\b", "tab\there", "bell\a", "trailing ", "...",    "x\\...\\y"}) {
        EXPECT_THROW(dos::parse_path(text), dos::dos_error) << text;
    }
    EXPECT_THROW(dos::parse_path("1:\\"), dos::dos_error);
    for (const char* text : {"KVT$$$.$$$", "readme.txt", "a b", "x\\.\\..\\y", "~1", "caf\xe9",
                             "rar3-vols.part1.rar", ".hidden", "a.b.c", "longer than eight.text"}) {
        EXPECT_NO_THROW(dos::parse_path(text)) << text;
    }
}

TEST(dos_path, knows_device_names_in_any_case_and_extension) {
    struct case_row {
        const char* name;
        archive::device_kind kind;
    };
    for (const auto& row : {case_row{"NUL", archive::device_kind::nul},
                            {"nul", archive::device_kind::nul},
                            {"Nul.txt", archive::device_kind::nul},
                            {"con", archive::device_kind::console},
                            {"prn", archive::device_kind::other},
                            {"AUX.DAT", archive::device_kind::other},
                            {"clock$", archive::device_kind::other},
                            {"com4", archive::device_kind::other},
                            {"lpt1.x", archive::device_kind::other},
                            {"com5", archive::device_kind::none},
                            {"nullify", archive::device_kind::none},
                            {"lpt", archive::device_kind::none}}) {
        EXPECT_EQ(archive::device_of_name(row.name), row.kind) << row.name;
    }
}

TEST(dos_path, names_are_the_same_in_any_case_code_page_437_has) {
    struct case_row {
        const char* left;
        const char* right;
        bool same;
    };
    for (const auto& row : {case_row{"KVT$$$.$$$", "kvt$$$.$$$", true},
                            {"ReadMe.Txt", "README.TXT", true},
                            {"", "", true},
                            {"DOCS", "DOCSX", false},
                            {"DOCSX", "DOCS", false},
                            {"A[", "a{", false},
                            {"caf\u00e9.zip", "CAF\u00c9.ZIP", true},
                            {"\u00fc\u00e7\u00e4\u00e5\u00e6\u00f6\u00f1",
                             "\u00dc\u00c7\u00c4\u00c5\u00c6\u00d6\u00d1", true},
                            {"caf\u00e9", "CAFE", false},
                            {"\u00e1", "\u00c1", false},   // the page has no capital \u00c1
                            {"\x82T", "\x90T", false}}) {  // stray bytes are compared as bytes
        EXPECT_EQ(archive::same_name(row.left, row.right), row.same)
            << row.left << " " << row.right;
    }
    EXPECT_EQ(archive::upper_case("kvt$$$.$$$ \x82"), "KVT$$$.$$$ \x82");
    EXPECT_EQ(archive::upper_case("caf\u00e9 \u00e1"), "CAF\u00c9 \u00e1");
}
