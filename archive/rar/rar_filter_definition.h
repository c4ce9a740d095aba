// The filters a RAR 2.9 stream defines as it goes: the programs it has stored so far (a
// program is stored once and then named by its number) and the filters waiting for their
// block to be decoded. Programs are only recognised (rar_filters.h), never run.
//
// Definition grammar (main symbol 257 in an LZ block, escape then 3 in a PPM block):
//   flags:8, body length: (flags & 7) + 1, where 7 means 7 + byte and 8 means a 16-bit length
//   (the caller reads these and the body's bytes from its stream), then in the body, most
//   significant bit first:
//     [flags & 0x80] program number + 1 (number 0: forget every program, start at 0);
//                    without it, the program of the last definition
//     block start    counted from the bytes decoded so far, plus 258 when flags & 0x40
//     [flags & 0x20] block length; without it, the program's last block length
//     [flags & 0x10] mask:7, then one number per bit set: registers r0-r6
//     [new program]  code length (1-65535), then the byte code; its first byte is the XOR of
//                    the others
//     [flags & 0x08] data length (at most 0x1FC0) and that many bytes (not used by the six
//                    standard filters)
//   number: 2 bits, then 00: 4 bits; 01: 8 bits (when below 16: 0xFFFFFF00 | those << 4 |
//   4 more bits); 10: 16 bits; 11: 32 bits.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/rar/rar_filters.h"

namespace archive::rar {

struct filter_program {
    std::optional<standard_filter> filter;  // nothing: a program we do not know
    std::uint32_t crc = 0;
    std::uint32_t code_length = 0;
    std::uint32_t last_block_length = 0;
    std::uint32_t uses = 0;
};

struct pending_filter {
    std::uint64_t start = 0;  // in bytes decoded since the stream began
    std::uint32_t length = 0;
    std::size_t program = 0;
    filter_registers registers{};
};

class rar_filter_set {
  public:
    static constexpr std::size_t max_programs = 1024;
    static constexpr std::size_t max_pending = 1024;
    // A block longer than this cannot be filtered in the machine's memory.
    static constexpr std::uint32_t max_block_length = filter_memory_size;

    // Parses one definition read at position (bytes decoded so far) and queues its filter.
    // Empty when good, otherwise what is wrong with it.
    std::string define(std::uint8_t flags, std::span<const std::uint8_t> body,
                       std::uint64_t position);
    // Forgets every program and waiting filter (a new non-solid stream).
    void reset();
    // Forgets the waiting filters only (a new member of a solid stream).
    void drop_pending() { pending_.clear(); }

    std::deque<pending_filter>& pending() { return pending_; }
    const filter_program& program(std::size_t number) const { return programs_[number]; }

  private:
    std::vector<filter_program> programs_;
    std::size_t last_program_ = 0;
    std::deque<pending_filter> pending_;
};

// The message for a member whose stream uses a program that is not a standard filter.
std::string unknown_filter_problem(const filter_program& program);

}  // namespace archive::rar
