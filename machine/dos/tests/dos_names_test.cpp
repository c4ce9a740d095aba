// DOS's name rules: which host names are short names as they stand, the refused characters an
// extractor replaces, and aliases: their form, their stability and their uniqueness in a folder.
#include "machine/dos/dos_names.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

TEST(dos_names, tells_short_names_from_the_others) {
    struct case_row {
        const char* name;
        bool is_short;
    };
    for (const auto& row : {case_row{"README.TXT", true},
                            {"readme.txt", true},
                            {"KVT$$$.$$$", true},
                            {"12345678.123", true},
                            {"caf\u00e9.zip", true},  // the page holds é
                            {"~1", true},
                            {"123456789.TXT", false},
                            {"A.TEXT", false},
                            {"rar3-vols.part1.rar", false},
                            {"a b.txt", false},
                            {".hidden", false},
                            {"name.", false},
                            {"", false},
                            {"a+b", false},
                            {"a,b", false},
                            {"a;b", false},
                            {"a=b", false},
                            {"a[b]", false},
                            {"a?", false},
                            {"a\tb", false},
                            {"\u4e2d.txt", false},  // not in the page
                            {"\xff\xfe", false},    // not UTF-8
                            {"con.txt", false},     // a device, never a file
                            {"NUL", false}}) {
        EXPECT_EQ(dos::is_short_name(row.name), row.is_short) << row.name;
    }
}

TEST(dos_names, refused_characters_become_underscores) {
    struct case_row {
        const char* name;
        const char* written;
    };
    for (const auto& row : {case_row{"plain.txt", "plain.txt"},
                            {"a:b|c*d?.txt", "a_b_c_d_.txt"},
                            {"<x>\"y\".z", "_x__y_.z"},
                            {"a+b,c;d=e[f]", "a_b_c_d_e_f_"},
                            {"tab\tname", "tab_name"},
                            {"trailing. ", "trailing__"},
                            {"caf\u00e9 au lait", "caf\u00e9 au lait"}}) {
        EXPECT_EQ(dos::with_refused_characters_replaced(row.name), row.written) << row.name;
    }
}

TEST(dos_names, an_alias_is_first_letters_a_hash_and_a_number) {
    const std::regex form("[A-Z0-9_!#$%&'()@^`{}~-]{0,2}[0-9A-F]{4}~[1-9](\\.[A-Z0-9_]{1,3})?");
    for (const char* name : {"rar3-vols.part1.rar", "a b.txt", ".hidden", "\u4e2d\u6587.txt",
                             "verylongname", "x.y.z.extension", "con.txt", "a+b"}) {
        std::string alias = dos::short_alias(name, {});
        EXPECT_TRUE(std::regex_match(alias, form)) << name << " -> " << alias;
        EXPECT_TRUE(dos::is_short_name(alias)) << alias;
    }
    EXPECT_EQ(dos::short_alias("rar3-vols.part1.rar", {}).substr(0, 2), "RA");
    EXPECT_EQ(dos::short_alias("rar3-vols.part1.rar", {}).substr(6), "~1.RAR");
    EXPECT_EQ(dos::short_alias("a b.extension", {}).substr(0, 1), "A");
    EXPECT_NE(dos::short_alias("rar3-vols.part1.rar", {}),
              dos::short_alias("rar3-vols.part2.rar", {}));
}

TEST(dos_names, aliases_do_not_change_when_other_files_come_and_go) {
    const std::vector<std::string> small = {"rar3-vols.part1.rar", "README.TXT"};
    const std::vector<std::string> large = {
        "rar3-vols.part1.rar",   "README.TXT",   "rar3-vols.part2.rar", "rar3-vols.part3.rar",
        "another long name.doc", "RA0000~1.RAR", "readme.txt"};
    const std::string alone = dos::short_alias("rar3-vols.part1.rar", {});
    EXPECT_EQ(dos::short_alias("rar3-vols.part1.rar", small), alone);
    EXPECT_EQ(dos::short_alias("rar3-vols.part1.rar", large), alone);
    EXPECT_EQ(dos::dos_names_of_folder(small)[0], alone);
    EXPECT_EQ(dos::dos_names_of_folder(large)[0], alone);
}

TEST(dos_names, aliases_are_unique_and_never_a_real_name_of_the_folder) {
    const std::string name = "rar3-vols.part1.rar";
    const std::string alias = dos::short_alias(name, {});
    // A real file that carries the alias, in another case, pushes the number on.
    std::vector<std::string> folder = {name, "ra" + alias.substr(2)};
    std::string moved = dos::short_alias(name, folder);
    EXPECT_NE(dos::upper_case(moved), dos::upper_case(folder[1]));
    EXPECT_EQ(moved.substr(0, 7) + moved.substr(8), alias.substr(0, 7) + alias.substr(8));

    // Many names, some differing only in case, one a short name equal to nothing: all unique.
    std::vector<std::string> names;
    for (int k = 0; k < 300; ++k) names.push_back("long file name " + std::to_string(k) + ".data");
    names.insert(names.end(), {"README.TXT", "ReadMe.txt", "readme.txt", "notes"});
    std::vector<std::string> dos_names = dos::dos_names_of_folder(names);
    std::set<std::string> seen;
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_TRUE(dos::is_short_name(dos_names[k])) << dos_names[k];
        EXPECT_TRUE(seen.insert(dos_names[k]).second) << names[k] << " -> " << dos_names[k];
    }
    // Of names differing only in case the first in byte order keeps it; the others are aliased.
    EXPECT_EQ(dos_names[300], "README.TXT");
    EXPECT_NE(dos_names[301], "README.TXT");
    EXPECT_EQ(dos_names[303], "NOTES");
    // An extractor asking for the alias of a short name that clashes in case gets one too.
    EXPECT_EQ(dos::short_alias("readme.txt", {"README.TXT"}), dos::short_alias("readme.txt", {}));
    EXPECT_NE(dos::short_alias("readme.txt", {}), "README.TXT");
}

TEST(dos_names, aliases_of_the_readme_examples) {
    EXPECT_EQ(dos::short_alias("rar3-vols.part1.rar", {}), "RA4BAF~1.RAR");
    EXPECT_EQ(dos::short_alias("a b.txt", {}), "AB6C55~1.TXT");
}
