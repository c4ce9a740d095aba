// CRC-32 with slicing-by-eight tables built once at start-up.
#include "crc32.h"

#include <array>

namespace extractors::arj {
namespace {

using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

crc_tables make_tables() {
    crc_tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) ? 0xEDB88320u : 0);
        tables[0][byte] = value;
    }
    for (std::size_t byte = 0; byte < 256; ++byte)
        for (std::size_t slice = 1; slice < 8; ++slice)
            tables[slice][byte] =
                (tables[slice - 1][byte] >> 8) ^ tables[0][tables[slice - 1][byte] & 0xFF];
    return tables;
}

const crc_tables tables = make_tables();

}  // namespace

void crc32::update(std::span<const std::uint8_t> bytes) {
    std::uint32_t state = state_;
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left >= 8) {
        const std::uint32_t low = state ^ (std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                                           std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24);
        state = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^
                tables[5][(low >> 16) & 0xFF] ^ tables[4][low >> 24] ^ tables[3][at[4]] ^
                tables[2][at[5]] ^ tables[1][at[6]] ^ tables[0][at[7]];
        at += 8;
        left -= 8;
    }
    while (left-- > 0) state = (state >> 8) ^ tables[0][(state ^ *at++) & 0xFF];
    state_ = state;
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    crc32 crc;
    crc.update(bytes);
    return crc.value();
}

}  // namespace extractors::arj
