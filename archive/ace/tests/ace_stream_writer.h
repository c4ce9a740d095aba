// The tests' ACE writer: archives of stored members and of members packed as literal bytes
// (ACE 1.0's LZ77, or ACE 2.0 blocks switched to the exe or delta mode), with comments packed
// the same way, folders, encrypted flags and volume sets; and ACE 2.0 members of sound or
// picture blocks of random codes, to cross-check decoders with. Only the bit layout is ACE's:
// it finds no matches (a test names them) and models no sound or picture.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace archive::ace::testing {

// One block of a packed member: its mode and the bytes it holds (before the mode's filter).
struct written_block {
    written_block() = default;
    written_block(std::uint8_t mode_, std::string bytes_, std::uint8_t distance = 0,
                  std::uint8_t kind = 0)
        : mode(mode_), bytes(std::move(bytes_)), delta_distance(distance), exe_kind(kind) {}
    std::uint8_t mode = 0;  // 0 LZ77, 1 delta, 2 exe
    std::string bytes;
    std::uint8_t delta_distance = 0;  // delta: the record size
    std::uint8_t exe_kind = 0;        // exe: 0 16-bit targets, 1 32-bit
    // LZ77: matches (distance, length) after the bytes; what they copy is not in `bytes`.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> matches;
};

struct written_member {
    written_member(std::string name_, std::string bytes_, bool folder_ = false,
                   std::string comment_ = {})
        : name(std::move(name_)),
          bytes(std::move(bytes_)),
          folder(folder_),
          comment(std::move(comment_)) {}
    std::string name;
    std::string bytes;
    bool folder = false;
    std::string comment;
    bool encrypted = false;
    std::uint8_t type = 0;              // 0 stored, 1 LZ77 (ACE 1.0), 2 blocked
    std::vector<written_block> blocks;  // blocked: the blocks, whose bytes make `bytes`
    // When set, the packed data as given and the CRC-32 stored for it (bytes is then ignored).
    std::string raw_packed;
    std::uint64_t raw_size = 0;
    std::uint32_t raw_crc = 0;
};

// ACE's bits: 32-bit little-endian words filled from their top bit.
class bit_writer {
  public:
    void put(std::uint32_t value, int count);
    std::string finish();
    // The bits written so far, as 0 and 1 values (finish() pads them to a whole word).
    const std::vector<std::uint8_t>& bit_list() const { return bits_; }
    void truncate(std::size_t count);

  private:
    std::vector<std::uint8_t> bits_;
};

// Writes the widths of a code of count symbols and gives each symbol's code (0: unused).
struct written_code {
    std::vector<std::uint8_t> widths;
    std::vector<std::uint32_t> codes;
    void put(bit_writer& bits, int symbol) const {
        bits.put(codes[static_cast<std::size_t>(symbol)], widths[static_cast<std::size_t>(symbol)]);
    }
};
written_code write_code(bit_writer& bits, std::vector<std::uint8_t> widths);

// A comment packed as literals.
std::string packed_comment(const std::string& text);

class ace_writer {
  public:
    std::string comment;
    bool solid = false;
    void add(written_member member) { members_.push_back(std::move(member)); }
    // The archive in one volume.
    std::string archive();
    // Where each member's header and data began in the last archive made.
    const std::vector<std::size_t>& header_offsets() const { return header_offsets_; }
    const std::vector<std::size_t>& data_offsets() const { return data_offsets_; }
    // The archive in volumes, each member's data split after every `split` bytes of it.
    std::vector<std::string> volumes(std::size_t split);

  private:
    std::string main_header(std::uint8_t volume, bool multivolume) const;
    std::string file_header(const written_member& member, const std::string& data,
                            std::uint16_t extra_flags, std::uint32_t crc) const;
    std::vector<written_member> members_;
    std::vector<std::size_t> header_offsets_;
    std::vector<std::size_t> data_offsets_;
};

// A member's packed data.
std::string packed_member(const written_member& member);

// An ACE 2.0 member of one sound block (mode 3-6) or one picture block (mode 7) of codes drawn
// at random from seed: data to cross-check decoders with, whatever bytes they make. Its size
// is `size` (a multiple of 4 for sound; rows of `width` bytes in `planes` planes for a picture).
struct random_mode_member {
    std::string packed;
    std::uint64_t size = 0;
};
random_mode_member random_sound_member(std::uint8_t mode, std::uint64_t size, std::uint32_t seed);
random_mode_member random_picture_member(std::uint32_t width, std::uint32_t planes,
                                         std::uint32_t rows, std::uint32_t seed);

}  // namespace archive::ace::testing
