// The decoder of RAR 2.9 and 3.6 members (unpack versions 29 and 36): LZ blocks with Huffman
// codes, PPMd variant H blocks, and the standard filters applied to the output. One decoder
// serves a whole solid set: its members are decoded in order, each continuing the window,
// codes, PPMd model and filter programs of the one before.
//
// Stream grammar: a member's data is a sequence of blocks, each starting on a byte boundary:
//   bit 1 = PPM block:  flags:8 (0x80 PPM, 0x40 new escape byte, 0x20 new model, low 5 bits
//                       the model order - 1), [megabytes - 1:8 if 0x20], [escape:8 if 0x40],
//                       then range-coded bytes; the escape byte followed by
//                       0: an LZ block follows   2: end of member   3: a filter definition
//                       4: match, distance - 2:24 and length - 32:8   5: match at distance 1,
//                       length - 4:8   anything else: the escape byte itself
//   bit 0 = LZ block:   code tables (rar29_tables.h), then main symbols:
//                       0-255 a byte; 256 end of block (1: new tables follow; 0: end of
//                       member, then 1 if the next member starts with new tables);
//                       257 filter definition; 258 repeat the last match;
//                       259-262 one of the last four distances, length from the length code;
//                       263-270 short match (length 2); 271-298 long match
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/decoding/bit_reader.h"
#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"
#include "archive/rar/ppmd/ppmd_h_model.h"
#include "archive/rar/rar29_tables.h"
#include "archive/rar/rar29_window.h"
#include "archive/rar/rar_filter_definition.h"
#include "archive/rar/rar_unpacker.h"

namespace archive::rar {

class rar29_decoder {
  public:
    // The smallest window: room for the largest filter block and the matches after it.
    static constexpr std::size_t min_window = std::size_t{1} << 20;

    rar29_decoder();
    ~rar29_decoder();
    rar29_decoder(const rar29_decoder&) = delete;
    rar29_decoder& operator=(const rar29_decoder&) = delete;

    // Starts a new stream: a non-solid member, or the first member of a solid set.
    void reset();
    // Decodes one member of unpacked_size bytes from its packed data into sink. dictionary is
    // the window its header declares. A member with an unknown filter program is decoded (the
    // members after it need the window) but nothing of it reaches the sink.
    decoding::decode_result decode(decoding::byte_source& packed, std::uint64_t unpacked_size,
                                   std::size_t dictionary, member_sink& sink);

  private:
    enum class step { limit, end_of_member, filter_added, damaged };
    class ppmd_input;

    decoding::decode_result decode_member(decoding::msb_bit_reader& bits,
                                          std::uint64_t unpacked_size, member_sink& sink);
    step expand(decoding::msb_bit_reader& bits, std::uint64_t limit);
    step expand_lz(decoding::msb_bit_reader& bits, std::uint64_t limit);
    step expand_ppm(decoding::msb_bit_reader& bits, std::uint64_t limit);
    bool read_tables(decoding::msb_bit_reader& bits);
    bool read_filter_from_lz(decoding::msb_bit_reader& bits);
    bool read_filter_from_ppm();
    bool define_filter(std::uint8_t flags, std::span<const std::uint8_t> body);
    bool match(std::uint32_t distance, std::uint32_t length);
    void end_of_member_marker(decoding::msb_bit_reader& bits);
    bool emit(std::uint64_t end, member_sink& sink);
    bool run_filters(member_sink& sink);
    step fail(std::string problem);

    rar29_window window_;
    std::optional<decoding::msb_bit_reader> bits_;  // the member being decoded
    // LZ state
    std::array<std::uint8_t, rar29_table_size> lengths_{};
    rar29_codes codes_;
    std::array<std::uint32_t, 4> old_distances_{};
    std::uint32_t last_length_ = 0;
    std::uint32_t last_low_distance_ = 0;
    int low_distance_repeats_ = 0;
    bool tables_needed_ = true;
    // PPM state
    bool ppm_block_ = false;
    int ppm_escape_ = 2;
    ppmd_h_decoder ppmd_;
    std::unique_ptr<ppmd_input> ppmd_input_;
    // Filters
    rar_filter_set filters_;
    // Made at the first filter, zeroed by calloc: fresh pages that read as zero, touched only
    // as far as the blocks reach (a zero-filled vector would touch all 256 KB at once).
    struct free_memory {
        void operator()(std::uint8_t* memory) const { std::free(memory); }
    };
    std::unique_ptr<std::uint8_t[], free_memory> filter_memory_;
    // The member being decoded
    std::uint64_t member_start_ = 0;
    std::uint64_t member_end_ = 0;
    std::uint64_t written_ = 0;
    std::string problem_;  // why the data is damaged
    std::string refusal_;  // an unknown filter: nothing goes to the sink
    bool sink_refused_ = false;
};

}  // namespace archive::rar
