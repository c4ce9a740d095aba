// CRC-32 by libdeflate (carry-less multiplication where the processor has it: several times as
// fast as zlib's, which is itself several times as fast as a table) and a
// table-driven CRC-16, eight bytes at a time ("slicing by 8"): table k gives the effect of a
// byte followed by k zero bytes, so eight lookups replace eight dependent steps.
#include "machine/extractors/crc.h"

#include <libdeflate.h>

#include <array>

namespace extractors {
namespace {

template <typename T, T polynomial>
constexpr std::array<std::array<T, 256>, 8> crc_tables() {
    std::array<std::array<T, 256>, 8> tables{};
    for (unsigned n = 0; n < 256; ++n) {
        T c = static_cast<T>(n);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<T>(polynomial ^ (c >> 1)) : c >> 1;
        tables[0][n] = c;
    }
    for (unsigned n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k)
            tables[k][n] =
                static_cast<T>((tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF]);
    return tables;
}

constexpr auto crc16_tables = crc_tables<std::uint16_t, 0xA001>();

template <typename T>
T crc_update(T crc, std::span<const std::uint8_t> bytes,
             const std::array<std::array<T, 256>, 8>& t) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left >= 8) {
        const std::uint32_t one =
            (p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24)) ^ crc;
        const std::uint32_t two = p[4] | (p[5] << 8) | (p[6] << 16) | (std::uint32_t{p[7]} << 24);
        crc = static_cast<T>(t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^
                             t[4][one >> 24] ^ t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^
                             t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24]);
        p += 8;
        left -= 8;
    }
    while (left-- > 0) crc = static_cast<T>(t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8));
    return crc;
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return crc;
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::uint16_t crc16_update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    return crc_update<std::uint16_t>(crc, bytes, crc16_tables);
}

}  // namespace extractors
