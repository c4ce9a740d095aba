// The test doubles of the member_output for decoder and reader tests and fuzz targets: one that
// keeps members in memory (good ones by name, abandoned ones listed) and one that discards them.
// Both refuse bytes past a member's declared size, as the host output does, and note it.
// decode_in_memory runs one decoder over bytes in memory into a memory_output.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"
#include "archive/decoding/member_sink.h"

namespace archive::decoding {

class memory_output final : public member_output {
  public:
    std::map<std::string, std::string> files;  // members closed good
    std::vector<std::string> directories;
    std::vector<std::string> abandoned;         // members closed bad
    std::map<std::string, std::int64_t> times;  // members given a time
    std::uint64_t most_bytes_written = 0;
    std::uint64_t most_writes = 0;  // the most write_member calls of one member
    bool overran_declared_size = false;
    bool refuse_every_name = false;          // as the host output refuses unsafe names
    std::uint64_t refuse_past = UINT64_MAX;  // refuse writes past this many bytes (a full disk)

    void set_member_time(std::int64_t seconds) override { times[open_name_] = seconds; }
    void make_directory(std::string_view name) override { directories.emplace_back(name); }
    bool open_member(std::string_view name, std::uint64_t declared_size) override {
        if (refuse_every_name) return false;
        open_name_ = name;
        open_bytes_.clear();
        writes_ = 0;
        declared_ = declared_size;
        return true;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        if (open_bytes_.size() + bytes.size() > declared_) {
            overran_declared_size = true;
            return false;
        }
        if (open_bytes_.size() + bytes.size() > refuse_past) return false;
        open_bytes_.append(bytes.begin(), bytes.end());
        if (open_bytes_.size() > most_bytes_written) most_bytes_written = open_bytes_.size();
        if (++writes_ > most_writes) most_writes = writes_;
        return true;
    }
    void close_member(bool good) override {
        if (good) {
            files[open_name_] = open_bytes_;
        } else {
            abandoned.push_back(open_name_);
        }
        open_name_.clear();
    }
    // The bytes of the member open now (or last closed).
    const std::string& open_bytes() const { return open_bytes_; }

  private:
    std::string open_name_;
    std::string open_bytes_;
    std::uint64_t declared_ = 0;
    std::uint64_t writes_ = 0;
};

// Counts what it is given. A fuzz target checks overran_declared_size (a reader must stop at
// the declared size) and may refuse members larger than it wants to decode.
class discarding_output final : public member_output {
  public:
    std::uint64_t bytes_taken = 0;
    std::uint64_t largest_member = UINT64_MAX;  // open_member refuses larger declared sizes
    bool overran_declared_size = false;

    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t declared_size) override {
        left_ = declared_size;
        return declared_size <= largest_member;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > left_) {
            overran_declared_size = true;
            return false;
        }
        left_ -= bytes.size();
        bytes_taken += bytes.size();
        return true;
    }
    void close_member(bool) override {}

  private:
    std::uint64_t left_ = 0;
};

struct decoded_member {
    decode_result result;
    std::string bytes;  // what the decoder handed on, good or not
    bool overran_declared_size = false;
};

// decode(byte_source&, bounded_output&) over compressed, for a member of declared bytes whose
// matches reach back history bytes; the output refuses bytes past refuse_past (a full disk).
template <class Decoder>
decoded_member decode_in_memory(Decoder decode, std::span<const std::uint8_t> compressed,
                                std::uint64_t declared, std::size_t history,
                                std::uint64_t refuse_past = UINT64_MAX) {
    memory_output output;
    output.refuse_past = refuse_past;
    output.open_member("MEMBER", declared);
    byte_source source(compressed);
    bounded_output out(output, declared, history);
    decoded_member member;
    member.result = decode(source, out);
    if (out.refused()) member.result = refused();
    member.bytes = output.open_bytes();
    member.overran_declared_size = output.overran_declared_size;
    return member;
}

}  // namespace archive::decoding
