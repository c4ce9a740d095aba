// The standard filters of RAR 2.9's virtual machine, run as our own code: an archive carries
// each filter as a byte-code program, and RAR's own writers only ever use six of them, told
// apart by the program's length and CRC-32. No byte code is ever run; any other program is
// refused.
//
// A filter works in the machine's memory: the block to filter at its start, the result either
// in place (E8, E8E9, Itanium) or right after the block (delta, RGB, audio). Its parameters are
// the registers r0-r6 the definition sets: r4 is the block length, r0 the channels (delta,
// audio) or the line width (RGB), r1 where red lies in a pixel (RGB).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace archive::rar {

enum class standard_filter { e8, e8e9, itanium, delta, rgb, audio };

// The filter a program's byte code is, or nothing for another program.
std::optional<standard_filter> recognise_filter(std::span<const std::uint8_t> byte_code);
const char* filter_name(standard_filter filter);

// The machine's memory, and the part of it a block may use (the rest holds its globals).
inline constexpr std::size_t filter_memory_size = 0x40000;
inline constexpr std::size_t filter_work_size = 0x3C000;

using filter_registers = std::array<std::uint32_t, 7>;

struct filtered_block {
    std::uint32_t offset;  // where the result starts in the memory
    std::uint32_t length;
};

// Runs filter over memory (filter_memory_size bytes, the block at its start). file_offset is
// the block's position in the member's output (E8, E8E9 and Itanium turn absolute addresses
// back into relative ones from it). Nothing when the registers ask for the impossible (a block
// too long for the memory, no channels, ...).
std::optional<filtered_block> run_filter(standard_filter filter, std::span<std::uint8_t> memory,
                                         const filter_registers& registers,
                                         std::uint64_t file_offset);

}  // namespace archive::rar
