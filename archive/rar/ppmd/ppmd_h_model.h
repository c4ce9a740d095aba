// PPMd variant H as RAR 2.9 uses it in its PPM blocks: the context model with its own
// sub-allocator, driven by RAR's carry-less range decoder.
//
// How a RAR 2.9 decoder uses it, for each PPM block (the block header's bytes are read by the
// caller, who owns the bit reader):
//
//     if (block says "reset") decoder.start_model(megabytes << 20, order);   // false: refuse
//     decoder.start_range_decoder(source);  // reads the range coder's 4 initial bytes
//     for (;;) { int b = decoder.decode_symbol(); if (b < 0) damaged; ... }
//
// A block without "reset" keeps the model as it is (solid members too) and only starts the
// range decoder again. The escape byte and what follows it (back to LZ, end of file, matches)
// are the caller's: decode_symbol returns every byte as it was coded.
#pragma once

#include <cstddef>
#include <memory>

namespace archive::rar {

// Where the range decoder takes its bytes from: the compressed data from the byte the block
// header ends at. next_byte returns 0-255, or -1 when the data has run out.
class ppmd_byte_source {
  public:
    virtual ~ppmd_byte_source() = default;
    virtual int next_byte() = 0;
};

class ppmd_h_decoder {
  public:
    // The largest model a block may declare (RAR stores the size as 1-256 MB).
    static constexpr std::size_t max_memory_bytes = std::size_t{256} << 20;
    // The smallest area the model's first contexts fit in.
    static constexpr std::size_t min_memory_bytes = 2048;
    // The orders RAR's block header can give: 2 to 64 (1 is refused, as RAR does).
    static constexpr int min_order = 2;
    static constexpr int max_order = 64;

    ppmd_h_decoder();
    ~ppmd_h_decoder();
    ppmd_h_decoder(const ppmd_h_decoder&) = delete;
    ppmd_h_decoder& operator=(const ppmd_h_decoder&) = delete;

    // Starts a fresh model of memory_bytes (the sub-allocator's whole area) and max_order.
    // Returns false, with no model kept, for a size outside min_memory_bytes..max_memory_bytes,
    // an order outside min_order..max_order, or memory the host cannot give. A restart with
    // the size of the model in use reuses its memory.
    bool start_model(std::size_t memory_bytes, int max_order);

    // Starts the range decoder on source: reads its first 4 bytes. The source must outlive
    // the decode_symbol calls that follow. Returns false when source ran out at once.
    bool start_range_decoder(ppmd_byte_source& source);

    // The next byte, 0-255; -1 when the data is damaged (a code outside the coder's range,
    // no model started, the range decoder not started), and from then on until the next
    // start_model. Bytes asked for past the source's end read as 0 (the coder looks a few
    // bytes ahead); bytes_past_end says how many were.
    int decode_symbol();

    // Whether a model is started (a block without "reset" needs one).
    bool has_model() const;
    std::size_t bytes_past_end() const;

  private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace archive::rar
