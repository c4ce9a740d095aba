// The decoder of ACE members: stored, ACE 1.0's LZ77 and ACE 2.0's blocked method (LZ77 with
// the delta and exe filters, and the sound and picture modes). One unpacker reads the members of
// an archive in order; its dictionary goes on from member to member in a solid archive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/ace/ace_huffman.h"
#include "archive/decoding/bounded_output.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"

namespace archive::ace {

// The modes a block of ACE 2.0's blocked method is in.
enum mode_kind : std::uint8_t {
    lz77_mode = 0,
    delta_mode = 1,  // LZ77 of deltas, records of delta_distance bytes split into planes
    exe_mode = 2,    // LZ77 of code whose E8/E9 targets were made absolute
    sound8_mode = 3,
    sound16_mode = 4,
    sound32a_mode = 5,
    sound32b_mode = 6,
    picture_mode = 7,
};

struct block_mode {
    std::uint8_t kind = lz77_mode;
    std::uint8_t delta_distance = 0;
    std::uint32_t delta_length = 0;
    std::uint8_t exe_kind = 0;  // 0: E8 targets of 16 bits; otherwise 32 bits
};

class sound_decoder;
class picture_decoder;

class unpacker {
  public:
    // dictionary_bits: the largest dictionary any member of the archive asks for.
    explicit unpacker(int dictionary_bits);
    ~unpacker();
    unpacker(const unpacker&) = delete;
    unpacker& operator=(const unpacker&) = delete;

    // Decodes one member from its bytes (as stored: the words are swapped by the caller's
    // input for the compressed methods) into out. continues: the member goes on from the
    // dictionary of the one before (a solid archive); otherwise no match may reach before it.
    archive::decoding::decode_result unpack(std::uint8_t type, int dictionary_bits,
                                            archive::decoding::byte_source& data,
                                            archive::decoding::bounded_output& out, bool continues);

  private:
    enum class stop { reached, mode, damaged };

    archive::decoding::decode_result unpack_stored(archive::decoding::byte_source& data);
    archive::decoding::decode_result unpack_blocked(bits& stream, bool ace10);
    // Decodes up to until (matches may pass it, never hard_end) or a mode code.
    stop decode_lz77(bits& stream, std::uint64_t until, std::uint64_t hard_end);
    bool read_mode(bits& stream, block_mode& mode);
    stop decode_delta(bits& stream, const block_mode& mode, std::uint8_t& last_delta);
    stop decode_sound(bits& stream, bool block_begins);
    stop decode_picture(bits& stream);
    // Hands on the window's bytes not yet handed on; in exe mode with its targets made
    // relative again, up to where the last ones may still wait for bytes decoded later.
    void hand_on(const block_mode& mode, bool block_ended, bool next_is_lz77);
    void hand_on_range(std::uint64_t from, std::uint64_t to);
    // length bytes from distance back (overlapping as LZ77's copies do).
    void copy_match(std::uint32_t distance, std::uint32_t length);
    void put_decoded(std::uint8_t byte) {
        ring_[produced_ & mask_] = byte;
        ++produced_;
    }

    std::vector<std::uint8_t> ring_;
    std::size_t mask_ = 0;
    std::uint64_t produced_ = 0;      // bytes decoded into the window, all members
    std::uint64_t handed_ = 0;        // of those, handed on to the output
    std::uint64_t member_start_ = 0;  // where the member being decoded began
    std::uint64_t member_end_ = 0;
    std::uint64_t window_start_ = 0;  // the first byte matches may reach
    std::uint64_t reach_ = 0;         // how far back a match of this member may go
    std::uint64_t sound_block_end_ = 0;
    std::string problem_;
    archive::decoding::bounded_output* out_ = nullptr;
    std::vector<std::uint8_t> piece_;
    std::vector<std::uint8_t> planes_;

    // LZ77's state, new for every member.
    ace_code<11> main_code_;
    ace_code<11> length_code_;
    std::int64_t symbols_left_ = 0;
    std::uint32_t distances_[4] = {};  // the last distances, the newest last
    block_mode pending_mode_;

    std::unique_ptr<sound_decoder> sound_;
    std::unique_ptr<picture_decoder> picture_;
};

}  // namespace archive::ace
