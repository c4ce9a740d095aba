// The usrview program on a tiny picture file: the fields it prints, the PNG it writes (read back
// through libpng), and a refused file.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

struct run_result {
    int exit_code;
    std::string output;
};

run_result run(const std::string& command) {
    run_result result{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) result.output += chunk.data();
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A PNG file read back through libpng as 8-bit RGB.
struct rgb_image {
    bool read = false;
    std::string message;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> rgb;
};

rgb_image read_png(const std::string& path) {
    rgb_image result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        result.message = image.message;
        return result;
    }
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    result.read = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    result.message = image.message;
    result.width = image.width;
    result.height = image.height;
    return result;
}

const std::string usrview = std::string(ZOKI_BUILD_DIRECTORY) + "/bin/usrview";

}  // namespace

TEST(usrview, prints_the_fields_and_writes_the_png) {
    test_support::temporary_folder folder{"usrview"};
    // 9 x 1: colour 12 at x 0, colour 9 at x 8.
    const std::vector<unsigned char> file = {0xFD, 0x00, 0x10, 0x56, 0x00, 12,   0x00, 9,    0,   1,
                                             0,    0x00, 0x80, 0x00, 0x00, 0x80, 0x00, 0x80, 0x80};
    const fs::path picture = folder.path() / "vasb.usr";
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
    const auto result = run(usrview + " " + picture.string());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("segment 0x1000, offset 0x0056, length 12"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("record 9 x 1, 2 bytes per plane row, 12 bytes, 0 bytes after it"),
              std::string::npos)
        << result.output;

    const rgb_image image = read_png(picture.string() + ".png");
    ASSERT_TRUE(image.read) << image.message;
    EXPECT_EQ(image.width, 9U);
    EXPECT_EQ(image.height, 1U);
    const std::vector<png_byte>& rgb = image.rgb;
    EXPECT_EQ(std::vector<int>(rgb.begin(), rgb.begin() + 6),
              (std::vector<int>{0xFF, 0x55, 0x55, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(rgb.begin() + 24, rgb.begin() + 27),
              (std::vector<int>{0x55, 0x55, 0xFF}));
}

TEST(usrview, scale_writes_each_pixel_as_a_square) {
    test_support::temporary_folder folder{"usrview"};
    // 9 x 2: row 0 colour 12 at x 0; row 1 colour 9 at x 8.
    const std::vector<unsigned char> file = {
        0xFD, 0x00, 0x10, 0x56, 0x00, 0x14, 0x00, 9,    0, 2, 0,  // header, 9 x 2
        0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x00,           // row 0, planes 0-3
        0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};          // row 1
    const fs::path picture = folder.path() / "title.usr";
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
    for (const std::string& option : {std::string("--scale 3"), std::string("--scale=3")}) {
        const auto result = run(usrview + " " + option + " " + picture.string());
        ASSERT_EQ(result.exit_code, 0) << option << ": " << result.output;
        const rgb_image image = read_png(picture.string() + ".png");
        ASSERT_TRUE(image.read) << option << ": " << image.message;
        ASSERT_EQ(image.width, 27U);
        ASSERT_EQ(image.height, 6U);
        const std::vector<png_byte>& rgb = image.rgb;
        const auto red_at = [&](int x, int y) { return rgb[3 * (27 * y + x)]; };
        const auto blue_at = [&](int x, int y) { return rgb[3 * (27 * y + x) + 2]; };
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) EXPECT_EQ(red_at(x, y), 0xFF) << x << "," << y;
            EXPECT_EQ(red_at(3, y), 0) << y;
        }
        for (int y = 3; y < 6; ++y) {
            EXPECT_EQ(red_at(0, y), 0) << y;
            for (int x = 24; x < 27; ++x) EXPECT_EQ(blue_at(x, y), 0xFF) << x << "," << y;
        }
    }
    for (const char* bad : {"--scale 0", "--scale 65", "--scale x", "--scale", "--zoom 2"}) {
        EXPECT_EQ(run(usrview + " " + bad + " " + picture.string()).exit_code, 2) << bad;
    }
}

TEST(usrview, refuses_a_file_that_is_no_picture_and_writes_nothing) {
    test_support::temporary_folder folder{"usrview"};
    const fs::path picture = folder.path() / "notes.txt";
    std::ofstream(picture) << "hello, world";
    const auto result = run(usrview + " " + picture.string());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("no picture file"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(picture.string() + ".png"));
    EXPECT_EQ(run(usrview).exit_code, 2);
    EXPECT_EQ(run(usrview + " " + (folder.path() / "missing").string()).exit_code, 1);
}

TEST(usrview, a_folder_a_file_that_cannot_be_read_or_an_endless_device_is_said_on_one_line) {
    test_support::temporary_folder folder{"usrview"};
    struct case_row {
        std::string path;
        std::string message;
    };
    for (const auto& row : {
             case_row{folder.path().string(),
                      "usrview: " + folder.path().string() + ": is a folder\n"},
             // Reading a process's own memory from offset 0 fails (nothing is mapped there).
             {"/proc/self/mem", "usrview: /proc/self/mem: cannot read: Input/output error\n"},
             // A device that never ends is read no further than a picture file can be long.
             {"/dev/zero", "usrview: /dev/zero: no picture file: the first byte is not 0xFD\n"},
         }) {
        const auto result = run(usrview + " " + row.path);
        EXPECT_EQ(result.exit_code, 1) << row.path;
        EXPECT_EQ(result.output, row.message);
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}
