// DOS's name rules: which host names are short names as they stand, the refused characters an
// extractor replaces, and aliases: their form, their stability and their uniqueness in a folder.
#include "archive/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <unordered_set>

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
        EXPECT_EQ(archive::is_short_name(row.name), row.is_short) << row.name;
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
        EXPECT_EQ(archive::with_refused_characters_replaced(row.name), row.written) << row.name;
    }
}

// Each host name's DOS name in its folder, as DIR shows it: names that clash (the same first six
// letters and extension) are numbered in byte order; past ~4 the alias is hashed.
TEST(dos_names, aliases_are_made_as_windows_makes_them) {
    struct case_row {
        std::vector<std::string> folder;
        std::string name;
        const char* shown;  // a regular expression
    };
    const std::vector<std::string> five = {"long name 1.txt", "long name 2.txt", "long name 3.txt",
                                           "long name 4.txt", "long name 5.txt"};
    const std::vector<case_row> cases = {
        {{"zip_deflate.zip"}, "zip_deflate.zip", "ZIP_DE~1\\.ZIP"},
        {{"rar3-vols.part1.rar"}, "rar3-vols.part1.rar", "RAR3-V~1\\.RAR"},
        {{"a b.txt"}, "a b.txt", "AB~1\\.TXT"},
        {{".hidden"}, ".hidden", "HIDDEN~1"},
        {{"verylongname"}, "verylongname", "VERYLO~1"},
        {{"x.y.z.extension"}, "x.y.z.extension", "XYZ~1\\.EXT"},
        {{"con.txt"}, "con.txt", "CON~1\\.TXT"},
        {{"a+b"}, "a+b", "A_B~1"},
        {{"\u4e2d\u6587.txt"}, "\u4e2d\u6587.txt", "__~1\\.TXT"},
        {{"README.TXT", "readme.txt"}, "readme.txt", "README~1\\.TXT"},
        {{"README.TXT", "readme.txt"}, "README.TXT", "README\\.TXT"},
        {{"Program Files", "Program Data"}, "Program Data", "PROGRA~1"},
        {{"Program Files", "Program Data"}, "Program Files", "PROGRA~2"},
        // Never a real name of the folder.
        {{"Program Files", "progra~1"}, "Program Files", "PROGRA~2"},
        {{"Program Files", "progra~1"}, "progra~1", "PROGRA~1"},
        {five, "long name 4.txt", "LONGNA~4\\.TXT"},
        {five, "long name 5.txt", "LO[0-9A-F]{4}~1\\.TXT"},
        {{"long name 5.txt", "LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT", "longna~4.txt"},
         "long name 5.txt",
         "LO[0-9A-F]{4}~1\\.TXT"},
    };
    for (const auto& row : cases) {
        const auto at = std::find(row.folder.begin(), row.folder.end(), row.name);
        ASSERT_NE(at, row.folder.end());
        const std::string shown = archive::dos_names_of_folder(row.folder)[at - row.folder.begin()];
        EXPECT_TRUE(std::regex_match(shown, std::regex(row.shown))) << row.name << " -> " << shown;
        EXPECT_TRUE(archive::is_short_name(shown)) << shown;
    }
}

// The aliases one name may take, in the order they are tried: six letters up to ~4, then the
// hashed form, its letters and then its hash digits giving way to the number, every one a
// short name of its own; past "~999999" none is left.
TEST(dos_names, an_alias_stays_a_short_name_until_none_is_left) {
    std::vector<std::string> tried;
    EXPECT_EQ(archive::free_alias("SAME.TXT",
                                  [&](const std::string& alias) {
                                      tried.push_back(alias);
                                      return true;
                                  }),
              "");
    ASSERT_EQ(tried.size(), 4u + 999999u);
    EXPECT_EQ(std::vector<std::string>(tried.begin(), tried.begin() + 4),
              (std::vector<std::string>{"SAME~1.TXT", "SAME~2.TXT", "SAME~3.TXT", "SAME~4.TXT"}));
    const std::string hash = tried[4].substr(2, 4);
    EXPECT_TRUE(std::regex_match(tried[4], std::regex("SA[0-9A-F]{4}~1\\.TXT"))) << tried[4];
    EXPECT_EQ(tried[4 + 8], "SA" + hash + "~9.TXT");
    EXPECT_EQ(tried[4 + 9], "S" + hash + "~10.TXT");
    EXPECT_EQ(tried[4 + 99], hash + "~100.TXT");
    EXPECT_EQ(tried[4 + 999], hash.substr(0, 3) + "~1000.TXT");
    EXPECT_EQ(tried.back(), hash.substr(0, 1) + "~999999.TXT");
    const std::unordered_set<std::string> distinct(tried.begin(), tried.end());
    EXPECT_EQ(distinct.size(), tried.size());
    // Short names on both sides of every change of form and length, and every thousandth.
    const auto near_a_power_of_ten = [](std::size_t number) {
        for (std::size_t power = 1; power <= 1000000; power *= 10)
            if (number + 1 >= power && number <= power + 1) return true;
        return false;
    };
    for (std::size_t index = 0; index < tried.size(); ++index) {
        const std::size_t number = index < 4 ? index + 1 : index - 3;
        if (near_a_power_of_ten(number) || index % 1000 == 0 || index + 1 == tried.size()) {
            EXPECT_TRUE(archive::is_short_name(tried[index])) << tried[index];
        }
    }
    // Where the hashed form is taken, the next number is free; where nothing is, the first.
    EXPECT_EQ(archive::free_alias("SAME.TXT", [](const std::string&) { return false; }),
              "SAME~1.TXT");
    EXPECT_EQ(archive::free_alias("SAME.TXT",
                                  [&](const std::string& alias) {
                                      return alias != tried[4 + 1000] && alias != tried.back();
                                  }),
              tried[4 + 1000]);
}

// An extractor asks for an alias no entry of the folder shows, real name or alias: the 1,100th
// member named SAME.TXT gets a short name of its own as the first did.
TEST(dos_names, a_free_alias_is_no_name_the_folder_shows) {
    EXPECT_EQ(archive::short_alias("zip_deflate.zip", {}), "ZIP_DE~1.ZIP");
    EXPECT_EQ(archive::short_alias("zip_deflate.zip", {"zip_deflate.zip"}), "ZIP_DE~2.ZIP");
    EXPECT_EQ(archive::short_alias("readme.txt", {"README.TXT"}), "README~1.TXT");
    EXPECT_EQ(archive::short_alias("SAME.TXT", {"SAME.TXT", "same~1.txt", "Sa me.txt"}),
              "SAME~3.TXT");
    std::unordered_set<std::string> folder = {"SAME.TXT"};
    for (int k = 1; k < 1100; ++k) {
        const std::string alias = archive::free_alias(
            "SAME.TXT", [&](const std::string& name) { return folder.contains(name); });
        ASSERT_TRUE(archive::is_short_name(alias)) << k << ": " << alias;
        ASSERT_TRUE(folder.insert(alias).second) << k << ": " << alias;
    }
}

// Names that do not clash with it leave an alias as it is; a clashing name earlier in byte order
// takes its number and moves it on.
TEST(dos_names, aliases_change_only_with_names_that_clash) {
    const std::vector<std::string> small = {"rar3-vols.part1.rar", "README.TXT"};
    const std::vector<std::string> large = {
        "rar3-vols.part1.rar",   "README.TXT",   "rar3-vols.part2.rar", "rar3-vols.part3.rar",
        "another long name.doc", "RA4BAF~1.RAR", "readme.txt"};
    EXPECT_EQ(archive::dos_names_of_folder(small)[0], "RAR3-V~1.RAR");
    EXPECT_EQ(archive::dos_names_of_folder(large)[0], "RAR3-V~1.RAR");
    EXPECT_EQ(archive::dos_names_of_folder(large)[2], "RAR3-V~2.RAR");
    const std::vector<std::string> earlier = {"rar3-vols.part1.rar", "rar3-vols.part0.rar"};
    EXPECT_EQ(archive::dos_names_of_folder(earlier)[0], "RAR3-V~2.RAR");
}

TEST(dos_names, aliases_are_unique_and_never_a_real_name_of_the_folder) {
    const std::string name = "rar3-vols.part1.rar";
    const std::string alias = archive::short_alias(name, {});
    // A real file that carries the alias, in another case, pushes the number on.
    std::vector<std::string> folder = {name, "ra" + alias.substr(2)};
    std::string moved = archive::short_alias(name, folder);
    EXPECT_NE(archive::upper_case(moved), archive::upper_case(folder[1]));
    EXPECT_EQ(moved.substr(0, 7) + moved.substr(8), alias.substr(0, 7) + alias.substr(8));

    // Many names, some differing only in case, one a short name equal to nothing: all unique.
    std::vector<std::string> names;
    for (int k = 0; k < 300; ++k) names.push_back("long file name " + std::to_string(k) + ".data");
    names.insert(names.end(), {"README.TXT", "ReadMe.txt", "readme.txt", "notes"});
    std::vector<std::string> dos_names = archive::dos_names_of_folder(names);
    std::set<std::string> seen;
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_TRUE(archive::is_short_name(dos_names[k])) << dos_names[k];
        EXPECT_TRUE(seen.insert(dos_names[k]).second) << names[k] << " -> " << dos_names[k];
    }
    // Of names differing only in case the first in byte order keeps it; the others are aliased.
    EXPECT_EQ(dos_names[300], "README.TXT");
    EXPECT_NE(dos_names[301], "README.TXT");
    EXPECT_EQ(dos_names[303], "NOTES");
    // An extractor asking for the alias of a short name that clashes in case gets one too.
    EXPECT_EQ(archive::short_alias("readme.txt", {"README.TXT"}),
              archive::short_alias("readme.txt", {}));
    EXPECT_NE(archive::short_alias("readme.txt", {}), "README.TXT");
}

TEST(dos_names, aliases_of_the_readme_examples) {
    EXPECT_EQ(archive::short_alias("rar3-vols.part1.rar", {}), "RAR3-V~1.RAR");
    EXPECT_EQ(archive::short_alias("a b.txt", {}), "AB~1.TXT");
    EXPECT_EQ(archive::short_alias("zip_deflate.zip", {}), "ZIP_DE~1.ZIP");
}
