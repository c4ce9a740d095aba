// usrview FILE: shows what a picture file holds to a person: prints the header and record
// fields and writes the picture as FILE.png next to it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "machine/viewer/picture_reader.h"
#include "machine/viewer/png_output.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: usrview FILE   (a picture file such as vasb.usr or title.usr)\n";
        return 2;
    }
    const std::string path = argv[1];
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        std::cerr << "usrview: cannot open " << path << "\n";
        return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                          std::istreambuf_iterator<char>());
    const auto result = machine::read_picture(bytes);
    if (const auto* reason = std::get_if<std::string>(&result)) {
        std::cerr << "usrview: " << path << ": " << *reason << "\n";
        return 1;
    }
    const auto& picture = std::get<machine::picture_contents>(result);
    char line[160];
    std::snprintf(line, sizeof line, "segment 0x%04X, offset 0x%04X, length %u\n", picture.segment,
                  picture.offset, picture.length);
    std::cout << path << ": " << bytes.size() << " bytes\n" << line;
    std::cout << "record " << picture.width << " x " << picture.height << ", "
              << picture.plane_row_bytes << " bytes per plane row, " << picture.record_size
              << " bytes, " << picture.bytes_after_record << " bytes after it\n";
    const std::string png_path = path + ".png";
    if (const std::string error = machine::write_png(picture, png_path); !error.empty()) {
        std::cerr << "usrview: " << png_path << ": " << error << "\n";
        return 1;
    }
    std::cout << "written " << png_path << "\n";
    return 0;
}
