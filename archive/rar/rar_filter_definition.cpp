// Parsing RAR 2.9's filter definitions into waiting filters.
#include "archive/rar/rar_filter_definition.h"

#include <cstdio>
#include <vector>

#include "archive/decoding/crc.h"

namespace archive::rar {
namespace {

// The definition body, most significant bit first; past its end it reads zeros and notes it.
class body_bits {
  public:
    explicit body_bits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint32_t read(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t byte = position_ >> 3;
            std::uint32_t bit = 0;
            if (byte < bytes_.size()) {
                bit = (bytes_[byte] >> (7 - (position_ & 7))) & 1;
            } else {
                past_end_ = true;
            }
            value = (value << 1) | bit;
            ++position_;
        }
        return value;
    }
    std::uint32_t number() {
        switch (read(2)) {
            case 0:
                return read(4);
            case 1: {
                const std::uint32_t value = read(8);
                if (value >= 16) return value;
                return 0xFFFFFF00u | (value << 4) | read(4);
            }
            case 2:
                return read(16);
            default:
                return read(32);
        }
    }
    bool past_end() const { return past_end_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool past_end_ = false;
};

}  // namespace

void rar_filter_set::reset() {
    programs_.clear();
    pending_.clear();
    last_program_ = 0;
}

std::string rar_filter_set::define(std::uint8_t flags, std::span<const std::uint8_t> body,
                                   std::uint64_t position) {
    body_bits bits(body);
    std::size_t number = last_program_;
    if (flags & 0x80) {
        const std::uint32_t value = bits.number();
        if (value == 0) {
            reset();
            number = 0;
        } else {
            number = value - 1;
        }
    }
    if (number > programs_.size() || number >= max_programs) return "filter names no program";
    last_program_ = number;
    const bool new_program = number == programs_.size();

    pending_filter filter;
    filter.program = number;
    filter.start = position + bits.number();
    if (flags & 0x40) filter.start += 258;
    const std::uint32_t uses = new_program ? 0 : programs_[number].uses + 1;
    if (flags & 0x20) {
        filter.length = bits.number();
    } else {
        filter.length = new_program ? 0 : programs_[number].last_block_length;
    }
    if (filter.length > max_block_length) return "filter block too long";

    filter.registers = {0, 0, 0, filter_work_size, filter.length, uses, 0};
    if (flags & 0x10) {
        const std::uint32_t mask = bits.read(7);
        for (int i = 0; i < 7; ++i)
            if (mask & (1u << i)) filter.registers[i] = bits.number();
    }

    filter_program program;
    if (new_program) {
        const std::uint32_t code_length = bits.number();
        if (code_length == 0 || code_length >= 0x10000) return "bad filter program length";
        std::vector<std::uint8_t> code(code_length);
        std::uint8_t check = 0;
        for (std::uint32_t i = 0; i < code_length; ++i) {
            code[i] = static_cast<std::uint8_t>(bits.read(8));
            if (i > 0) check ^= code[i];
        }
        if (bits.past_end()) return "filter definition cut short";
        if (check != code[0]) return "filter program damaged";
        program.filter = recognise_filter(code);
        program.crc = archive::decoding::crc32_update(0, code);
        program.code_length = code_length;
    }
    if (flags & 0x08) {
        const std::uint32_t data_length = bits.number();
        if (data_length > 0x2000 - 0x40) return "filter data too long";
        for (std::uint32_t i = 0; i < data_length && !bits.past_end(); ++i) bits.read(8);
    }
    if (bits.past_end()) return "filter definition cut short";
    if (pending_.size() >= max_pending) return "too many filters waiting";

    if (new_program) programs_.push_back(program);
    programs_[number].uses = uses;
    programs_[number].last_block_length = filter.length;
    pending_.push_back(filter);
    return {};
}

std::string unknown_filter_problem(const filter_program& program) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "method not supported: RarVM filter program (%u bytes, CRC %08X)",
                  static_cast<unsigned>(program.code_length), static_cast<unsigned>(program.crc));
    return text;
}

}  // namespace archive::rar
