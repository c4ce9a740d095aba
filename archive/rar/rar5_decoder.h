// The RAR 5 decoder (compression versions 0 and 1, as RAR 5.0 and 7.0 write them): LZ with
// prefix codes sent in each block's header, a cache of four distances, and the filters DELTA,
// E8, E8E9 and ARM on blocks of the output. One decoder serves a whole solid stream: a solid
// member continues the window, the codes and the distance cache of the one before.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "archive/decoding/byte_source.h"
#include "archive/decoding/decode_result.h"
#include "archive/rar/rar29_window.h"
#include "archive/rar/rar_prefix_code.h"

namespace archive::rar {

// Takes the decoded bytes of a member in order; false stops the decoding (refused).
using rar5_writer = std::function<bool(std::span<const std::uint8_t>)>;

class rar5_decoder {
  public:
    // The window for a stream: the declared dictionary, but never more than the stream's
    // bytes (total, when known) nor less than a filter block needs while the ring runs.
    static std::uint64_t window_for(std::uint64_t dictionary, std::uint64_t total);

    // Decodes one member's packed data. version: the header's compression version (0 or 1);
    // window: from window_for (a solid member may grow it); size: the unpacked size, or
    // UINT64_MAX when unknown. Exactly the member's bytes go to `write`.
    decoding::decode_result decode_member(decoding::byte_source& packed, unsigned version,
                                          bool solid, std::uint64_t window, std::uint64_t size,
                                          const rar5_writer& write);

  private:
    struct filter {
        std::uint64_t start;  // in the stream
        std::uint32_t length;
        std::uint8_t type;
        std::uint8_t channels;
    };

    bool read_tables(bit_input& bits, unsigned distance_codes);
    bool flush(bool all);
    bool apply(const filter& each);

    rar29_window window_;
    prefix_code main_, distance_, low_distance_, length_;
    bool tables_read_ = false;
    std::uint64_t old_distance_[4] = {};
    std::uint32_t last_length_ = 0;
    std::vector<filter> filters_;
    std::vector<std::uint8_t> filtered_;
    std::uint64_t member_start_ = 0;  // where the member began in the stream
    std::uint64_t written_ = 0;       // in the stream: bytes handed to `write`
    const rar5_writer* write_ = nullptr;
    const char* problem_ = nullptr;
};

}  // namespace archive::rar
