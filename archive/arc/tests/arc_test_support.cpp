// Byte/text conversion, whole files, shell lines and archive-building helpers.
#include "archive/arc/tests/arc_test_support.h"

#include <cstdlib>

#include "archive/decoding/crc.h"

namespace arc_tests {

std::string as_text(const bytes& data) {
    return std::string(data.begin(), data.end());
}

bytes read_file(const std::filesystem::path& path) {
    return test_support::read_bytes(path);
}

void write_file(const std::filesystem::path& path, const bytes& data) {
    test_support::write_bytes(path, data);
}

bool run_in(const std::filesystem::path& folder, const std::string& command) {
    std::string line = "cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1 </dev/null";
    return std::system(line.c_str()) == 0;
}

extraction_result extract_bytes(const bytes& archive, bool pak) {
    temporary_folder folder;
    auto path = folder.path() / (pak ? "TEST.PAK" : "TEST.ARC");
    write_file(path, archive);
    extraction_result result;
    archive::extraction_request request;
    request.source = path;
    if (pak)
        archive::arc::extract_pak(request, result.output, result.report);
    else
        archive::arc::extract_arc(request, result.output, result.report);
    return result;
}

std::uint16_t crc16_of(const bytes& data) {
    return archive::decoding::crc16_update(0, data);
}

bytes member_header(std::uint8_t method, const std::string& name, std::uint32_t compressed_size,
                    std::uint16_t crc, std::uint32_t original_size) {
    bytes header{0x1A, method};
    for (std::size_t i = 0; i < 13; ++i)
        header.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(compressed_size);
    header.insert(header.end(), {0x21, 0x5D, 0x00, 0x50});  // 1 Sep 2026, 10:00
    header.push_back(static_cast<std::uint8_t>(crc));
    header.push_back(static_cast<std::uint8_t>(crc >> 8));
    if (method != 1) put32(original_size);
    return header;
}

bytes arc_member(std::uint8_t method, const std::string& name, const bytes& packed,
                 const bytes& original) {
    bytes member = member_header(method, name, static_cast<std::uint32_t>(packed.size()),
                                 crc16_of(original), static_cast<std::uint32_t>(original.size()));
    member.insert(member.end(), packed.begin(), packed.end());
    return member;
}

bytes end_marker() {
    return {0x1A, 0x00};
}

}  // namespace arc_tests
