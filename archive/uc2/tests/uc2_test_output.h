// The tests' member output: members kept in memory, with the header the reader told of each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/decoding/test_outputs.h"

namespace uc2_tests {

struct told_header {
    std::string name;
    bool folder = false;
    std::uint64_t size = 0;
    std::uint64_t packed_size = 0;
    std::string method;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> dos_date_time;
    std::optional<std::uint8_t> attributes;
};

class header_output final : public archive::member_output {
  public:
    archive::decoding::memory_output members;
    std::vector<told_header> headers;

    void describe_member(const archive::member_header& header) override {
        headers.push_back({std::string(header.name), header.folder, header.size, header.packed_size,
                           std::string(header.method), header.crc, header.dos_date_time,
                           header.attributes});
    }
    void set_member_time(std::int64_t seconds) override { members.set_member_time(seconds); }
    void make_directory(std::string_view name) override { members.make_directory(name); }
    bool open_member(std::string_view name, std::uint64_t size) override {
        return members.open_member(name, size);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        return members.write_member(bytes);
    }
    void close_member(bool good) override { members.close_member(good); }
};

}  // namespace uc2_tests
