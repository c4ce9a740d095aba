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
         {"a+b", "a=b", "a;b", "a,b", "a|b", "a<b", "a>b", "a[b", "a]b", "a\"b", "a/b", "x\\a:b",
          "a*", "a?", "a.b.c", ".hidden", "a\\\\b", "tab\there", "bell\a"}) {
        EXPECT_THROW(dos::parse_path(text), dos::dos_error) << text;
    }
    EXPECT_THROW(dos::parse_path("1:\\"), dos::dos_error);
    for (const char* text : {"KVT$$$.$$$", "readme.txt", "a b", "x\\.\\..\\y", "~1", "caf\xe9"}) {
        EXPECT_NO_THROW(dos::parse_path(text)) << text;
    }
}

TEST(dos_path, knows_device_names_in_any_case_and_extension) {
    struct case_row {
        const char* name;
        dos::device_kind kind;
    };
    for (const auto& row : {case_row{"NUL", dos::device_kind::nul},
                            {"nul", dos::device_kind::nul},
                            {"Nul.txt", dos::device_kind::nul},
                            {"con", dos::device_kind::console},
                            {"prn", dos::device_kind::other},
                            {"AUX.DAT", dos::device_kind::other},
                            {"clock$", dos::device_kind::other},
                            {"com4", dos::device_kind::other},
                            {"lpt1.x", dos::device_kind::other},
                            {"com5", dos::device_kind::none},
                            {"nullify", dos::device_kind::none},
                            {"lpt", dos::device_kind::none}}) {
        EXPECT_EQ(dos::device_of_name(row.name), row.kind) << row.name;
    }
}

TEST(dos_path, names_are_the_same_in_any_ascii_case_only) {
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
                            {"\x82T", "\x90T", false}}) {  // code page 437 letters are not folded
        EXPECT_EQ(dos::same_name(row.left, row.right), row.same) << row.left << " " << row.right;
    }
    EXPECT_EQ(dos::upper_case("kvt$$$.$$$ \x82"), "KVT$$$.$$$ \x82");
}
