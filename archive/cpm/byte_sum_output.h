// A member_output in front of another that adds up the bytes handed on: the check of squeezed
// and crunched files is the low 16 bits of that sum.
#pragma once

#include <cstdint>

#include "archive/extraction.h"

namespace archive::cpm {

class byte_sum_output final : public archive::decoding::member_output {
  public:
    explicit byte_sum_output(archive::decoding::member_output& next) : next_(next) {}
    void make_directory(std::string_view name) override { next_.make_directory(name); }
    bool open_member(std::string_view name, std::uint64_t size) override {
        return next_.open_member(name, size);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        for (const std::uint8_t byte : bytes) sum_ += byte;
        return next_.write_member(bytes);
    }
    void close_member(bool good) override { next_.close_member(good); }
    std::uint16_t sum() const { return static_cast<std::uint16_t>(sum_); }

  private:
    archive::decoding::member_output& next_;
    std::uint32_t sum_ = 0;
};

}  // namespace archive::cpm
