// Stored ZIP writer: local headers, central directory, end record (see zip_directory.cpp).
#include "machine/extractors/tests/zip_writer.h"

#include "machine/extractors/crc.h"

namespace extractors::testing {
namespace {

void put(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string stored_zip(const std::vector<zip_test_member>& members) {
    std::string archive, directory;
    for (const auto& member : members) {
        const std::uint32_t crc =
            member.crc ? *member.crc
                       : crc32_update(0, {reinterpret_cast<const std::uint8_t*>(member.data.data()),
                                          member.data.size()});
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        auto common = [&](std::string& out) {
            put(out, 0, 2);     // flags
            put(out, 0, 2);     // stored
            put(out, 0, 2);     // time
            put(out, 0x21, 2);  // date: 1980-01-01
            put(out, crc, 4);
            put(out, static_cast<std::uint32_t>(member.data.size()), 4);
            put(out, static_cast<std::uint32_t>(member.data.size()), 4);
            put(out, static_cast<std::uint32_t>(member.name.size()), 2);
            put(out, 0, 2);  // extra
        };
        put(archive, 0x04034B50, 4);
        put(archive, 10, 2);
        common(archive);
        archive += member.name;
        archive += member.data;
        put(directory, 0x02014B50, 4);
        put(directory, (member.host << 8) | 20, 2);
        put(directory, 10, 2);
        common(directory);
        put(directory, 0, 2);  // comment
        put(directory, 0, 2);  // disk
        put(directory, 0, 2);  // internal attributes
        put(directory, (member.symlink ? 0120777u : 0100644u) << 16, 4);
        put(directory, offset, 4);
        directory += member.name;
    }
    const std::uint32_t directory_offset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    put(archive, 0x06054B50, 4);
    put(archive, 0, 2);
    put(archive, 0, 2);
    put(archive, static_cast<std::uint32_t>(members.size()), 2);
    put(archive, static_cast<std::uint32_t>(members.size()), 2);
    put(archive, static_cast<std::uint32_t>(directory.size()), 4);
    put(archive, directory_offset, 4);
    put(archive, 0, 2);
    return archive;
}

}  // namespace extractors::testing
