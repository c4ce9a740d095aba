// CRC-32 by libdeflate (carry-less multiplication where the processor has it: several times as
// fast as zlib's, which is itself several times as fast as a table) and a
// table-driven CRC-16, sixteen bytes at a time ("slicing by 16"): table k gives the effect of a
// byte followed by k zero bytes, so sixteen independent lookups replace sixteen dependent steps
// (3.6 GB/s here against 1.8 by eight).
#include "archive/decoding/crc.h"

#include <libdeflate.h>

#include <array>

namespace archive::decoding {
namespace {

constexpr int slices = 16;
using crc16_table_set = std::array<std::array<std::uint16_t, 256>, slices>;

constexpr crc16_table_set crc16_table_set_of(std::uint16_t polynomial) {
    crc16_table_set tables{};
    for (unsigned n = 0; n < 256; ++n) {
        auto c = static_cast<std::uint16_t>(n);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? static_cast<std::uint16_t>(polynomial ^ (c >> 1)) : c >> 1;
        tables[0][n] = c;
    }
    for (unsigned n = 0; n < 256; ++n)
        for (int k = 1; k < slices; ++k)
            tables[k][n] = static_cast<std::uint16_t>((tables[k - 1][n] >> 8) ^
                                                      tables[0][tables[k - 1][n] & 0xFF]);
    return tables;
}

constexpr crc16_table_set crc16_tables = crc16_table_set_of(0xA001);

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return crc;
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::uint16_t crc16_update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    const auto& t = crc16_tables;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left >= slices) {
        // The CRC's two bytes fold into the first two; every byte then goes through the table of
        // the zero bytes that follow it in the block.
        auto next = static_cast<std::uint16_t>(t[slices - 1][(p[0] ^ crc) & 0xFF] ^
                                               t[slices - 2][(p[1] ^ (crc >> 8)) & 0xFF]);
        for (int i = 2; i < slices; ++i) next ^= t[slices - 1 - i][p[i]];
        crc = next;
        p += slices;
        left -= slices;
    }
    while (left-- > 0) crc = static_cast<std::uint16_t>(t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8));
    return crc;
}

std::uint16_t crc16_ccitt_update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    static const auto table = [] {
        std::array<std::uint16_t, 256> values{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            unsigned value = byte << 8;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
            values[byte] = static_cast<std::uint16_t>(value);
        }
        return values;
    }();
    for (const std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>(crc << 8 ^ table[(crc >> 8 ^ byte) & 0xFF]);
    return crc;
}

std::uint16_t rar13_checksum_update(std::uint16_t sum, std::span<const std::uint8_t> bytes) {
    unsigned value = sum;
    for (const std::uint8_t byte : bytes) {
        value = (value + byte) & 0xFFFF;
        value = ((value << 1) | (value >> 15)) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace archive::decoding
