// Test helpers for the PPMd decoder: RAR 1.5-4.x block headers and PPM-only members.
#include "archive/rar/ppmd/tests/ppmd_test_streams.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace archive::rar::testing {

namespace {

std::uint32_t little(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
    return value;
}

}  // namespace

// Blocks: CRC16, type, flags, header size (all little endian), with flag 0x8000 (and always in
// a file block) a 32-bit data size after them. A file block (0x74) then holds packed size,
// unpacked size, host OS, CRC-32, DOS time, unpack version, method, name size, attributes,
// the high halves of both sizes when flag 0x100 is set, and the name.
std::vector<rar_member> read_rar_members(const std::filesystem::path& archive) {
    std::ifstream in(archive, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<rar_member> members;
    const std::uint8_t marker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    std::size_t at = 0;
    while (at + sizeof marker <= bytes.size() &&
           std::memcmp(&bytes[at], marker, sizeof marker) != 0) {
        ++at;
    }
    at += sizeof marker;
    while (at + 7 <= bytes.size()) {
        const std::uint8_t type = bytes[at + 2];
        const std::uint16_t flags = static_cast<std::uint16_t>(little(bytes, at + 3, 2));
        const std::uint32_t header_size = little(bytes, at + 5, 2);
        if (header_size < 7 || at + header_size > bytes.size()) break;
        std::uint64_t data_size = 0;
        if ((flags & 0x8000) || type == 0x74) data_size = little(bytes, at + 7, 4);
        if (type == 0x74 && header_size >= 32) {
            rar_member member;
            member.unpacked_size = little(bytes, at + 11, 4);
            member.crc = little(bytes, at + 16, 4);
            member.version = bytes[at + 24];
            member.flags = flags;
            std::size_t name_at = at + 32;
            if (flags & 0x100) {
                data_size |= std::uint64_t{little(bytes, at + 32, 4)} << 32;
                member.unpacked_size |= std::uint64_t{little(bytes, at + 36, 4)} << 32;
                name_at += 8;
            }
            std::size_t name_size = little(bytes, at + 26, 2);
            if (name_at + name_size <= bytes.size()) {
                member.name.assign(bytes.begin() + name_at, bytes.begin() + name_at + name_size);
            }
            std::size_t data_at = at + header_size;
            std::size_t data_end = std::min<std::size_t>(bytes.size(), data_at + data_size);
            member.data.assign(bytes.begin() + data_at, bytes.begin() + data_end);
            members.push_back(std::move(member));
        }
        if (type == 0x7B) break;
        at += header_size + data_size;
    }
    return members;
}

// A PPM block starts at a byte: flags (0x80 PPM, 0x40 a new escape byte follows, 0x20 the model
// restarts: its memory in MB - 1 follows, the low 5 bits the order - 1), then the range coder.
// After the escape byte: 0 LZ follows, 2 end of file, 3 a filter, 4 a match (3 bytes of
// distance - 2, a byte of length - 32), 5 a repeat of the last byte (a byte of length - 4),
// anything else the escape byte itself.
std::optional<std::vector<std::uint8_t>> unpack_ppm_only(std::span<const std::uint8_t> data,
                                                         std::size_t unpacked_size) {
    memory_source source(data);
    int flags = source.next_byte();
    if (flags < 0 || !(flags & 0x80) || !(flags & 0x20)) return std::nullopt;
    int megabytes = source.next_byte();
    int escape = 2;
    if (flags & 0x40) escape = source.next_byte();
    if (megabytes < 0 || escape < 0) return std::nullopt;
    int order = (flags & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    ppmd_h_decoder decoder;
    if (!decoder.start_model((static_cast<std::size_t>(megabytes) + 1) << 20, order) ||
        !decoder.start_range_decoder(source)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    auto copy = [&](std::size_t distance, std::size_t length) {
        if (distance > out.size()) return false;
        for (std::size_t i = 0; i < length && out.size() < unpacked_size; ++i) {
            out.push_back(out[out.size() - distance]);
        }
        return true;
    };
    while (out.size() < unpacked_size) {
        int symbol = decoder.decode_symbol();
        if (symbol < 0) return std::nullopt;
        if (symbol != escape) {
            out.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        int command = decoder.decode_symbol();
        if (command == 0 || command == 3 || command < 0) return std::nullopt;
        if (command == 2) break;
        if (command == 4) {
            std::size_t distance = 0;
            for (int i = 0; i < 3; ++i) {
                int byte = decoder.decode_symbol();
                if (byte < 0) return std::nullopt;
                distance = (distance << 8) | static_cast<std::size_t>(byte);
            }
            int length = decoder.decode_symbol();
            if (length < 0 || !copy(distance + 2, static_cast<std::size_t>(length) + 32)) {
                return std::nullopt;
            }
        } else if (command == 5) {
            int length = decoder.decode_symbol();
            if (length < 0 || !copy(1, static_cast<std::size_t>(length) + 4)) return std::nullopt;
        } else {
            out.push_back(static_cast<std::uint8_t>(escape));
        }
    }
    return out;
}

}  // namespace archive::rar::testing
