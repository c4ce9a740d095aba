// Fuzz target: RAR's PPMd decoder on arbitrary bytes, with small models so that they fill and
// restart often. Every answer must be a byte or -1, -1 must stay until the model starts again,
// and nothing may touch memory outside the model's.
//
// Input: an order byte (order 2 + value % 63), a memory byte (2 KB + value * 64 KB), a blocks
// byte (1-4 PPM blocks; bit 7: the second block restarts the model in the same memory), then
// the coded bytes, shared out equally among the blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "archive/rar/ppmd/ppmd_h_model.h"

namespace {

class span_source : public archive::rar::ppmd_byte_source {
  public:
    explicit span_source(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    int next_byte() override { return at_ < bytes_.size() ? bytes_[at_++] : -1; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using archive::rar::ppmd_h_decoder;
    if (size < 3) return 0;
    const int order = 2 + data[0] % 63;
    const std::size_t memory = ppmd_h_decoder::min_memory_bytes + std::size_t{data[1]} * 65536;
    const unsigned blocks = 1 + (data[2] & 3);
    const bool restart_second = (data[2] & 0x80) != 0;
    std::span<const std::uint8_t> coded(data + 3, size - 3);
    const std::size_t share = coded.size() / blocks;

    ppmd_h_decoder decoder;
    if (!decoder.start_model(memory, order)) std::abort();
    bool damaged = false;
    for (unsigned block = 0; block < blocks; ++block) {
        if (block == 1 && restart_second) {
            if (!decoder.start_model(memory, order)) std::abort();
            damaged = false;
        }
        std::size_t length = block + 1 == blocks ? coded.size() - block * share : share;
        span_source source(coded.subspan(block * share, length));
        decoder.start_range_decoder(source);
        // A block decodes at most a few symbols per byte it holds, and never runs on far past
        // its end: a real stream's decoder stops at its end of file.
        for (std::size_t i = 0; i < 8 * length + 64 && decoder.bytes_past_end() < 64; ++i) {
            int symbol = decoder.decode_symbol();
            if (symbol < -1 || symbol > 255 || (damaged && symbol != -1)) std::abort();
            if (symbol < 0) {
                damaged = true;
                break;
            }
        }
    }
    return 0;
}
