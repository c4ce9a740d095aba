// ZIP writer: local headers, data, data descriptors, central directory, end record (see
// zip_directory.cpp and zip_local_header.cpp).
#include "archive/zip/tests/zip_writer.h"

#include <zlib.h>

#include "archive/decoding/crc.h"

namespace archive::test_helpers {

namespace {

void put(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string raw_deflate(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::string hand_made_zip(const std::vector<zip_test_member>& members,
                          const std::vector<std::size_t>& directory_order) {
    std::string archive;
    std::vector<std::string> entries;
    for (const auto& member : members) {
        const std::uint32_t crc =
            member.crc ? *member.crc
                       : archive::decoding::crc32_update(
                             0, {reinterpret_cast<const std::uint8_t*>(member.data.data()),
                                 member.data.size()});
        std::string stored = member.deflate ? raw_deflate(member.data) : member.data;
        stored.resize(stored.size() - member.cut);
        const auto compressed = static_cast<std::uint32_t>(stored.size() + member.claimed_extra);
        const auto original = static_cast<std::uint32_t>(member.data.size());
        const bool after = member.descriptor != data_descriptor::none;
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        auto common = [&](std::string& out, bool local) {
            const bool zeros = local && after;
            put(out, after ? 0x0008 : 0, 2);      // flags
            put(out, member.deflate ? 8 : 0, 2);  // method
            put(out, 0, 2);                       // time
            put(out, 0x21, 2);                    // date: 1980-01-01
            put(out, zeros ? 0 : local && member.local_crc ? *member.local_crc : crc, 4);
            put(out, zeros ? 0 : compressed, 4);
            put(out,
                zeros                                 ? 0
                : local && member.local_original_size ? *member.local_original_size
                                                      : original,
                4);
            put(out, static_cast<std::uint32_t>(member.name.size()), 2);
            put(out, 0, 2);  // extra
        };
        put(archive, 0x04034B50, 4);
        put(archive, 10, 2);
        common(archive, true);
        archive += member.name;
        archive += stored;
        if (after) {
            if (member.descriptor == data_descriptor::with_signature) put(archive, 0x08074B50, 4);
            put(archive, member.descriptor_crc ? *member.descriptor_crc : crc, 4);
            put(archive, compressed, 4);
            put(archive, original, 4);
        }
        std::string& directory = entries.emplace_back();
        put(directory, 0x02014B50, 4);
        put(directory, (member.host << 8) | 20, 2);
        put(directory, 10, 2);
        common(directory, false);
        put(directory, 0, 2);  // comment
        put(directory, 0, 2);  // disk
        put(directory, 0, 2);  // internal attributes
        put(directory, member.unix_mode.value_or(member.symlink ? 0120777u : 0100644u) << 16, 4);
        put(directory, member.local_offset ? *member.local_offset : offset, 4);
        directory += member.name;
    }
    std::string directory;
    for (std::size_t i = 0; i < entries.size(); ++i)
        directory += entries[directory_order.empty() ? i : directory_order[i]];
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

}  // namespace archive::test_helpers
