// usrview [--scale N] FILE: shows what a picture file holds to a person: prints the header and
// record fields and writes the picture as FILE.png next to it, each pixel as N x N pixels
// (nearest neighbour), so that a strip as small as a 65 x 17 title can be seen. "--help" and
// "--version" as host tools have them. A folder, a file that cannot be read and anything that
// fails on the way are said on one line with exit code 1.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "host_tools/usrview/png_output.h"
#include "picture/format/picture_file.h"

namespace {

constexpr int largest_scale = 64;

int usage() {
    std::cerr << "usage: usrview [--scale N] FILE   (a picture file such as vasb.usr or "
                 "title.usr; N from 1 to "
              << largest_scale << ")\n";
    return 2;
}

// N of "--scale N" or "--scale=N", 0 when it is not a whole number from 1 to largest_scale.
int scale_of(std::string_view text) {
    int scale = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return scale >= 1 && scale <= largest_scale ? scale : 0;
}

// The file up to the longest picture file (what lies beyond is never read: a device such as
// /dev/zero would not end), and its size (of a regular file, its whole size);
// false, once said, when it cannot be opened or read.
bool read_picture_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                       std::uintmax_t& file_size) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::cerr << "usrview: cannot open " << path << "\n";
        return false;
    }
    bytes.resize(longest_picture_file);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t count = std::fread(bytes.data() + got, 1, bytes.size() - got, file);
        if (count == 0) break;
        got += count;
    }
    bytes.resize(got);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    struct stat status {};
    file_size = ::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode)
                    ? static_cast<std::uintmax_t>(status.st_size)
                    : got;
    std::fclose(file);
    if (failed) {
        std::cerr << "usrview: " << path << ": cannot read: " << std::strerror(error) << "\n";
        return false;
    }
    return true;
}

int run_usrview(int argc, char** argv) {
    int scale = 1;
    std::string path;
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        if (argument == "--help") {
            std::cout
                << "Usage: usrview [--scale N] FILE\n"
                   "       usrview --help | --version\n"
                   "Prints the header and record of a picture file such as vasb.usr (KRIL) or\n"
                   "title.usr (QUELTA) and writes the picture as FILE.png beside it.\n"
                   "\n"
                   "  --scale N   each pixel as an N x N square (N from 1 to "
                << largest_scale
                << ")\n"
                   "  --help      show this help and end\n"
                   "  --version   show the version and end\n"
                   "See usrview(1).\n";
            return 0;
        }
        if (argument == "--version") {
            std::cout << "usrview (zokisuite) " ZOKI_VERSION "\n";
            return 0;
        }
        if (argument == "--scale" && at + 1 < argc) {
            scale = scale_of(argv[++at]);
        } else if (argument.starts_with("--scale=")) {
            scale = scale_of(argument.substr(8));
        } else if (path.empty() && !argument.starts_with("--")) {
            path = argument;
            continue;
        } else {
            return usage();
        }
        if (scale == 0) return usage();
    }
    if (path.empty()) return usage();
    std::error_code folder_error;
    if (std::filesystem::is_directory(path, folder_error)) {
        std::cerr << "usrview: " << path << ": is a folder\n";
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    std::uintmax_t file_size = 0;
    if (!read_picture_file(path, bytes, file_size)) return 1;
    const auto result = read_picture(bytes);
    if (const auto* reason = std::get_if<std::string>(&result)) {
        std::cerr << "usrview: " << path << ": " << *reason << "\n";
        return 1;
    }
    const auto& picture = std::get<picture_contents>(result);
    char line[160];
    std::snprintf(line, sizeof line, "segment 0x%04X, offset 0x%04X, length %u\n", picture.segment,
                  picture.offset, picture.length);
    std::cout << path << ": " << file_size << " bytes\n" << line;
    std::cout << "record " << picture.width << " x " << picture.height << ", "
              << picture.plane_row_bytes << " bytes per plane row, " << picture.record_size
              << " bytes, " << picture.bytes_after_record << " bytes after it\n";
    const std::string png_path = path + ".png";
    if (const std::string error = usrview::write_png(picture, png_path, scale); !error.empty()) {
        std::cerr << "usrview: " << png_path << ": " << error << "\n";
        return 1;
    }
    std::cout << "written " << png_path << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run_usrview(argc, argv);
    } catch (const std::exception& failure) {
        std::cerr << "usrview: " << failure.what() << "\n";
        return 1;
    }
}
