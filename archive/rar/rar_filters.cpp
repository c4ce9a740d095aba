// The six standard filters of RAR 2.9, each undoing what RAR's writer did to a block before
// compressing it.
#include "archive/rar/rar_filters.h"

#include <algorithm>
#include <cstdlib>

#include "archive/decoding/crc.h"

namespace archive::rar {
namespace {

struct known_program {
    std::uint32_t length;
    std::uint32_t crc;
    standard_filter filter;
};

// The byte code RAR's writers store for each filter, by length and CRC-32.
constexpr known_program known_programs[] = {
    {53, 0xAD576887, standard_filter::e8},       {57, 0x3CD7E57E, standard_filter::e8e9},
    {120, 0x3769893F, standard_filter::itanium}, {29, 0x0E06077D, standard_filter::delta},
    {149, 0x1C2C5DC8, standard_filter::rgb},     {216, 0xBC85E701, standard_filter::audio},
};

std::uint32_t load32(const std::uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
}
void store32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// x86 code: the 32-bit operand after each E8 (call), and E9 (jump) when asked, was turned from
// relative to absolute within a 16 MB file; turn it back.
std::optional<filtered_block> undo_x86(std::span<std::uint8_t> memory, std::uint32_t length,
                                       std::uint32_t file_offset, bool jumps_too) {
    constexpr std::uint32_t file_size = 0x1000000;
    if (length > filter_memory_size || length <= 4) return std::nullopt;
    std::uint8_t* data = memory.data();
    for (std::uint32_t at = 0; at + 4 < length; ++at) {
        if (data[at] != 0xE8 && !(jumps_too && data[at] == 0xE9)) continue;
        const std::uint32_t position = file_offset + at + 1;
        const std::uint32_t address = load32(data + at + 1);
        if (address & 0x80000000u) {
            // A negative address was a call back before the file's start.
            if (((address + position) & 0x80000000u) == 0)
                store32(data + at + 1, address + file_size);
        } else if (address < file_size) {
            store32(data + at + 1, address - position);
        }
        at += 4;
    }
    return filtered_block{0, length};
}

// Reads count bits at bit position from a little-endian bit string.
std::uint32_t bundle_bits(const std::uint8_t* data, std::uint32_t position, int count) {
    const std::uint32_t word = load32(data + position / 8) >> (position % 8);
    return word & (0xFFFFFFFFu >> (32 - count));
}
void set_bundle_bits(std::uint8_t* data, std::uint32_t value, std::uint32_t position, int count) {
    std::uint8_t* at = data + position / 8;
    const int shift = static_cast<int>(position % 8);
    std::uint32_t keep = ~((0xFFFFFFFFu >> (32 - count)) << shift);
    value <<= shift;
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>((at[i] & keep) | value);
        keep = (keep >> 8) | 0xFF000000u;
        value >>= 8;
    }
}

// Itanium code: 16-byte bundles whose template says which of the three 41-bit slots hold a
// branch; a branch's 20-bit target was made absolute (in bundles); make it relative again.
std::optional<filtered_block> undo_itanium(std::span<std::uint8_t> memory, std::uint32_t length,
                                           std::uint32_t file_offset) {
    // For each template (low 5 bits of a bundle, minus 0x10), the slots that may branch.
    constexpr std::uint8_t branch_slots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    if (length > filter_memory_size || length < 21) return std::nullopt;
    std::uint32_t bundle = file_offset >> 4;
    for (std::uint32_t at = 0; at + 21 < length; at += 16, ++bundle) {
        std::uint8_t* data = memory.data() + at;
        const int template_number = (data[0] & 0x1F) - 0x10;
        if (template_number < 0) continue;
        const std::uint8_t slots = branch_slots[template_number];
        for (int slot = 0; slot < 3; ++slot) {
            if (!(slots & (1 << slot))) continue;
            const std::uint32_t start = slot * 41 + 5;
            if (bundle_bits(data, start + 37, 4) != 5) continue;
            const std::uint32_t target = bundle_bits(data, start + 13, 20);
            set_bundle_bits(data, (target - bundle) & 0xFFFFF, start + 13, 20);
        }
    }
    return filtered_block{0, length};
}

// Bytes interleaved over channels, each channel stored as differences from its previous byte.
// Without channels nothing is written and the block's result is the memory after it as it
// stands; channels past the block's end hold no byte.
std::optional<filtered_block> undo_delta(std::span<std::uint8_t> memory, std::uint32_t length,
                                         std::uint32_t channels) {
    if (length > filter_memory_size / 2) return std::nullopt;
    const std::uint8_t* source = memory.data();
    std::uint8_t* target = memory.data() + length;
    for (std::uint32_t channel = 0; channel < std::min(channels, length); ++channel) {
        std::uint8_t previous = 0;
        for (std::uint64_t at = channel; at < length; at += channels) {
            previous = static_cast<std::uint8_t>(previous - *source++);
            target[at] = previous;
        }
    }
    return filtered_block{length, length};
}

// 24-bit pixels, width bytes to a line, each colour predicted from its left, upper and
// upper-left neighbours as PNG's Paeth filter does; green was then subtracted from red and blue.
std::optional<filtered_block> undo_rgb(std::span<std::uint8_t> memory, std::uint32_t length,
                                       std::uint32_t width, std::uint32_t red_at) {
    if (length > filter_memory_size / 2 || length < 3 || width < 3 || width > length + 3 ||
        red_at > 2)
        return std::nullopt;
    const std::uint8_t* source = memory.data();
    std::uint8_t* target = memory.data() + length;
    for (std::uint32_t colour = 0; colour < 3; ++colour) {
        unsigned previous = 0;
        for (std::uint32_t at = colour; at < length; at += 3) {
            unsigned predicted = previous;
            if (at >= width) {
                const unsigned upper = target[at - width + 3];
                const unsigned upper_left = target[at - width];
                const int estimate = static_cast<int>(previous + upper - upper_left);
                const int to_left = std::abs(estimate - static_cast<int>(previous));
                const int to_upper = std::abs(estimate - static_cast<int>(upper));
                const int to_upper_left = std::abs(estimate - static_cast<int>(upper_left));
                if (to_left <= to_upper && to_left <= to_upper_left) {
                    predicted = previous;
                } else if (to_upper <= to_upper_left) {
                    predicted = upper;
                } else {
                    predicted = upper_left;
                }
            }
            previous = static_cast<std::uint8_t>(predicted - *source++);
            target[at] = static_cast<std::uint8_t>(previous);
        }
    }
    for (std::uint32_t at = red_at; at + 2 < length; at += 3) {
        target[at] = static_cast<std::uint8_t>(target[at] + target[at + 1]);
        target[at + 2] = static_cast<std::uint8_t>(target[at + 2] + target[at + 1]);
    }
    return filtered_block{length, length};
}

// Sound samples interleaved over channels, each predicted from the last three differences with
// weights that adapt every 32 samples towards the smallest prediction error.
std::optional<filtered_block> undo_audio(std::span<std::uint8_t> memory, std::uint32_t length,
                                         std::uint32_t channels) {
    if (length > filter_memory_size / 2 || channels == 0 || channels > 128) return std::nullopt;
    const std::uint8_t* source = memory.data();
    std::uint8_t* target = memory.data() + length;
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        unsigned previous = 0;
        int last_delta = 0;
        int delta[3] = {0, 0, 0};
        int weight[3] = {0, 0, 0};
        unsigned error[7] = {0, 0, 0, 0, 0, 0, 0};
        unsigned count = 0;
        for (std::uint32_t at = channel; at < length; at += channels, ++count) {
            delta[2] = delta[1];
            delta[1] = last_delta - delta[0];
            delta[0] = last_delta;
            const unsigned predicted =
                (static_cast<unsigned>(8 * static_cast<int>(previous) + weight[0] * delta[0] +
                                       weight[1] * delta[1] + weight[2] * delta[2]) >>
                 3) &
                0xFF;
            const std::uint8_t stored = *source++;
            const unsigned value = (predicted - stored) & 0xFF;
            target[at] = static_cast<std::uint8_t>(value);
            last_delta = static_cast<std::int8_t>(value - previous);
            previous = value;

            const int scaled = static_cast<std::int8_t>(stored) * 8;
            error[0] += std::abs(scaled);
            error[1] += std::abs(scaled - delta[0]);
            error[2] += std::abs(scaled + delta[0]);
            error[3] += std::abs(scaled - delta[1]);
            error[4] += std::abs(scaled + delta[1]);
            error[5] += std::abs(scaled - delta[2]);
            error[6] += std::abs(scaled + delta[2]);
            if ((count & 0x1F) != 0) continue;
            int best = 0;
            for (int k = 1; k < 7; ++k)
                if (error[k] < error[best]) best = k;
            for (unsigned& e : error) e = 0;
            if (best == 0) continue;
            // Odd: lower the weight (down to -17), even: raise it (up to 16).
            int& w = weight[(best - 1) / 2];
            if (best % 2 == 1) {
                if (w >= -16) --w;
            } else if (w < 16) {
                ++w;
            }
        }
    }
    return filtered_block{length, length};
}

}  // namespace

std::optional<standard_filter> recognise_filter(std::span<const std::uint8_t> byte_code) {
    const std::uint32_t crc = archive::decoding::crc32_update(0, byte_code);
    for (const known_program& known : known_programs)
        if (known.length == byte_code.size() && known.crc == crc) return known.filter;
    return std::nullopt;
}

const char* filter_name(standard_filter filter) {
    switch (filter) {
        case standard_filter::e8:
            return "E8";
        case standard_filter::e8e9:
            return "E8E9";
        case standard_filter::itanium:
            return "Itanium";
        case standard_filter::delta:
            return "delta";
        case standard_filter::rgb:
            return "RGB";
        case standard_filter::audio:
            return "audio";
    }
    return "?";
}

std::optional<filtered_block> run_filter(standard_filter filter, std::span<std::uint8_t> memory,
                                         const filter_registers& registers,
                                         std::uint64_t file_offset) {
    if (memory.size() < filter_memory_size) return std::nullopt;
    const std::uint32_t length = registers[4];
    const auto offset = static_cast<std::uint32_t>(file_offset);
    switch (filter) {
        case standard_filter::e8:
            return undo_x86(memory, length, offset, false);
        case standard_filter::e8e9:
            return undo_x86(memory, length, offset, true);
        case standard_filter::itanium:
            return undo_itanium(memory, length, offset);
        case standard_filter::delta:
            return undo_delta(memory, length, registers[0]);
        case standard_filter::rgb:
            return undo_rgb(memory, length, registers[0], registers[1]);
        case standard_filter::audio:
            return undo_audio(memory, length, registers[0]);
    }
    return std::nullopt;
}

}  // namespace archive::rar
