// The tests' LBR writer.
#include "archive/cpm/tests/lbr_writer.h"

#include <cstring>

#include "archive/cpm/lbr_directory.h"
#include "archive/decoding/crc.h"

namespace archive::cpm::testing {

// An LBR library as NULU lays one out: the directory's sectors, then each member's, with its
// CRC, dates and pad count; a deleted entry and unused ones after the members.
std::string lbr_of(const std::vector<std::pair<std::string, std::string>>& members,
                   bool deleted_entry) {
    const auto directory_sectors =
        static_cast<std::uint16_t>((1 + members.size() + (deleted_entry ? 1 : 0) + 3) / 4);
    std::string directory(directory_sectors * 128, '\0');
    std::string data;
    auto put16 = [](std::string& to, std::size_t at, unsigned value) {
        to[at] = static_cast<char>(value & 0xFF);
        to[at + 1] = static_cast<char>(value >> 8);
    };
    std::memset(directory.data() + 1, ' ', 11);
    put16(directory, 14, directory_sectors);
    std::size_t at = 32;
    for (const auto& [name, bytes] : members) {
        const auto dot = name.find('.');
        std::string field = name.substr(0, dot);
        field.resize(8, ' ');
        std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
        extension.resize(3, ' ');
        directory.replace(at + 1, 8, field);
        directory.replace(at + 9, 3, extension);
        const std::size_t sectors = (bytes.size() + 127) / 128;
        put16(directory, at + 12, directory_sectors + data.size() / 128);
        put16(directory, at + 14, static_cast<unsigned>(sectors));
        const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
        put16(directory, at + 16, archive::decoding::crc16_ccitt_update(0, {raw, bytes.size()}));
        put16(directory, at + 20, 3000);    // changed: day 3000, 19 March 1986
        put16(directory, at + 24, 0x6000);  // 12:00:00
        directory[at + 26] = static_cast<char>(sectors * 128 - bytes.size());
        std::string padded = bytes;
        padded.resize(sectors * 128, '\x1A');
        data += padded;
        at += 32;
    }
    if (deleted_entry) {
        directory[at] = static_cast<char>(0xFE);
        directory.replace(at + 1, 11, "GONE    TXT");
        at += 32;
    }
    for (; at < directory.size(); at += 32) directory[at] = static_cast<char>(0xFF);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(directory.data());
    put16(directory, 16, lbr_directory_crc({raw, directory.size()}));
    return directory + data;
}

}  // namespace archive::cpm::testing
