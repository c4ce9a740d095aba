// The test-side writers: packing and the early 12-bit crunching.
#include "arc_test_encoders.h"

#include <memory>

namespace arc_tests {

bytes rle90_pack(const bytes& data) {
    bytes out;
    std::size_t at = 0;
    while (at < data.size()) {
        std::uint8_t byte = data[at];
        std::size_t run = 1;
        while (at + run < data.size() && data[at + run] == byte && run < 255) ++run;
        if (byte == 0x90) {
            out.push_back(0x90);
            out.push_back(0x00);
            at += 1;
            continue;
        }
        out.push_back(byte);
        if (run >= 3) {
            out.push_back(0x90);
            out.push_back(static_cast<std::uint8_t>(run));
            at += run;
        } else {
            at += 1;
        }
    }
    return out;
}

bytes static_lzw_encode(const bytes& data, extractors::arc::static_lzw_hash hash) {
    using extractors::arc::static_lzw_table;
    auto table = std::make_unique<static_lzw_table>(hash);
    bytes out;
    bool half = false;
    auto put = [&](unsigned code) {
        if (!half) {
            out.push_back(static_cast<std::uint8_t>(code >> 4));
            out.push_back(static_cast<std::uint8_t>((code & 0x0F) << 4));
        } else {
            out.back() |= static_cast<std::uint8_t>(code >> 8);
            out.push_back(static_cast<std::uint8_t>(code));
        }
        half = !half;
    };
    if (data.empty()) return out;
    int string = table->find(static_lzw_table::no_predecessor, data[0]);
    for (std::size_t at = 1; at < data.size(); ++at) {
        int longer = table->find(static_cast<std::uint16_t>(string), data[at]);
        if (longer >= 0) {
            string = longer;
            continue;
        }
        put(static_cast<unsigned>(string));
        if (!table->full()) table->add(static_cast<std::uint16_t>(string), data[at]);
        string = table->find(static_lzw_table::no_predecessor, data[at]);
    }
    put(static_cast<unsigned>(string));
    return out;
}

}  // namespace arc_tests
