// Entries of a drive reached from its root by descriptors: links that stay inside the drive are
// followed (absolute or relative, chained, through ".."), links that lead out are refused, and
// removals and renames act on a link itself.
#include "machine/dos/drive_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "test_support/files.h"
#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

struct drive_with_links {
    test_support::temporary_folder folder{"drive_descriptors"};
    fs::path c = folder.path() / "c";
    fs::path outside = folder.path() / "outside";

    drive_with_links() {
        fs::create_directories(c / "inner" / "sub");
        fs::create_directories(outside / "tree");
        test_support::write_file(c / "inner" / "file", "inside");
        test_support::write_file(outside / "file", "OUTSIDE");
        fs::create_directory_symlink(c / "inner", c / "absolute_in");
        fs::create_directory_symlink("inner", c / "relative_in");
        fs::create_directory_symlink("absolute_in", c / "chain");
        fs::create_directory_symlink("../../inner", c / "inner" / "sub" / "up");
        fs::create_symlink("inner/file", c / "file_link");
        fs::create_directory_symlink(outside, c / "absolute_out");
        fs::create_directory_symlink("../outside", c / "relative_out");
        fs::create_directory_symlink("../../../outside", c / "inner" / "sub" / "deep_out");
        fs::create_symlink(outside / "file", c / "file_out");
        fs::create_symlink("../outside/new", c / "dangling_out");
    }

    dos::drive_location at(const fs::path& below) const { return {c, below}; }
};

std::string read_all(int descriptor) {
    std::string text;
    char buffer[64];
    ssize_t count = 0;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, count);
    ::close(descriptor);
    return text;
}

}  // namespace

TEST(drive_descriptors, follows_links_inside_the_drive_and_refuses_links_leading_out) {
    drive_with_links drive;
    struct case_row {
        const char* below;
        bool inside;
    };
    for (const auto& row : {case_row{"inner/file", true},
                            {"absolute_in/file", true},
                            {"relative_in/file", true},
                            {"chain/file", true},
                            {"inner/sub/up/file", true},
                            {"inner/sub/up/sub/up/file", true},
                            {"file_link", true},
                            {"absolute_out/file", false},
                            {"relative_out/file", false},
                            {"inner/sub/deep_out/file", false},
                            {"file_out", false},
                            // A "." on the way leaves the kernel's walk to the machine's own.
                            {"./relative_in/file", true},
                            {"./inner/sub/up/sub/up/file", true},
                            {"./inner/sub/../../chain/file", true},
                            {"./relative_out/file", false},
                            {"./inner/sub/deep_out/file", false},
                            {"./inner/../../outside/file", false}}) {
        errno = 0;
        int descriptor = dos::open_beneath(drive.at(row.below), O_RDONLY);
        if (row.inside) {
            ASSERT_GE(descriptor, 0) << row.below << ": " << std::strerror(errno);
            EXPECT_EQ(read_all(descriptor), "inside") << row.below;
        } else {
            EXPECT_EQ(descriptor, -1) << row.below;
            EXPECT_EQ(errno, EXDEV) << row.below;
            if (descriptor >= 0) ::close(descriptor);
        }
    }
}

TEST(drive_descriptors, creates_removes_and_renames_only_inside_the_drive) {
    drive_with_links drive;
    const auto outside_before = test_support::read_tree(drive.outside);

    int created = dos::open_beneath(drive.at("absolute_in/made"), O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_GE(created, 0);
    ::close(created);
    EXPECT_TRUE(fs::exists(drive.c / "inner" / "made"));
    EXPECT_EQ(dos::open_beneath(drive.at("dangling_out"), O_WRONLY | O_CREAT), -1);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(dos::make_directory_beneath(drive.at("relative_out/tree2")), -1);
    EXPECT_EQ(dos::make_directory_beneath(drive.at("chain/folder")), 0);
    EXPECT_TRUE(fs::is_directory(drive.c / "inner" / "folder"));
    EXPECT_EQ(dos::rename_beneath(drive.at("chain/made"), drive.at("relative_in/renamed")), 0);
    EXPECT_TRUE(fs::exists(drive.c / "inner" / "renamed"));
    EXPECT_EQ(dos::rename_beneath(drive.at("inner/renamed"), drive.at("absolute_out/renamed")), -1);
    EXPECT_EQ(dos::remove_directory_beneath(drive.at("absolute_out/tree")), -1);

    // A link is removed itself, never what it names; a tree is removed with the links in it.
    EXPECT_EQ(dos::unlink_beneath(drive.at("file_out")), 0);
    EXPECT_FALSE(fs::is_symlink(drive.c / "file_out"));
    fs::create_directory_symlink(drive.outside, drive.c / "inner" / "sub" / "link_out");
    EXPECT_EQ(dos::remove_tree_beneath(drive.at("inner")), 0);
    EXPECT_FALSE(fs::exists(drive.c / "inner"));
    EXPECT_EQ(dos::remove_tree_beneath(drive.at("absolute_out")), 0);
    EXPECT_FALSE(fs::is_symlink(drive.c / "absolute_out"));
    EXPECT_EQ(dos::remove_tree_beneath(drive.at("")), 0);  // a root keeps itself
    EXPECT_TRUE(fs::is_directory(drive.c));
    EXPECT_TRUE(fs::is_empty(drive.c));
    EXPECT_EQ(test_support::read_tree(drive.outside), outside_before);
}
