// The tests' writers of SZDD and KWAJ files: greedy LZSS with matches found by brute force in
// the window (test data is small), KWAJ's LZ+Huffman with codes of fixed lengths (kind 0) or
// the same lengths stored (kind 3), and MSZIP through zlib's deflate with the last 32 KiB as
// each block's dictionary.
#include "archive/ms_compress/tests/ms_compress_writers.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace archive::ms_compress::testing {
namespace {

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The longest match (3..most) for data[at...] at a distance of 1..window within what came
// before; {distance, length}, length 0 when none.
std::pair<std::size_t, std::size_t> longest_match(const std::string& data, std::size_t at,
                                                  std::size_t window, std::size_t most) {
    std::pair<std::size_t, std::size_t> best{0, 0};
    for (std::size_t distance = 1; distance <= std::min(at, window); ++distance) {
        std::size_t length = 0;
        while (length < most && at + length < data.size() &&
               data[at + length] == data[at + length - distance])
            ++length;
        if (length >= 3 && length > best.second) best = {distance, length};
    }
    return best;
}

class msb_bits {
  public:
    void put(std::uint32_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((value >> bit) & 1));
            if (++filled_ == 8) {
                out += static_cast<char>(byte_);
                filled_ = 0;
            }
        }
    }
    std::string finish() {
        if (filled_ > 0) out += static_cast<char>(byte_ << (8 - filled_));
        filled_ = 0;
        return out;
    }
    std::string out;

  private:
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

// One of KWAJ's prefix codes: its lengths and the canonical codes they give (shorter first,
// equal lengths in symbol order).
struct prefix_code_table {
    std::vector<int> lengths;
    std::vector<std::uint32_t> codes;
    explicit prefix_code_table(std::vector<int> of)
        : lengths(std::move(of)), codes(lengths.size()) {
        std::uint32_t code = 0;
        int previous = 0;
        for (int length = 1; length <= 16; ++length) {
            for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
                if (lengths[symbol] != length) continue;
                code <<= length - previous;
                previous = length;
                codes[symbol] = code++;
            }
        }
    }
    void put(msb_bits& bits, std::size_t symbol) const {
        bits.put(codes.at(symbol), lengths.at(symbol));
    }
    // The lengths as the kind stores them (kind 0 stores none).
    void store(msb_bits& bits, int kind) const {
        if (kind == 0) return;
        bits.put(static_cast<std::uint32_t>(lengths[0]), 4);
        for (std::size_t i = 1; i < lengths.size(); ++i) {
            const int step = lengths[i] - lengths[i - 1];
            if (kind == 1 && step == 0) {
                bits.put(0, 1);
            } else if (kind == 1 && step == 1) {
                bits.put(2, 2);
            } else if (kind == 2 && step >= -1 && step <= 1) {
                bits.put(static_cast<std::uint32_t>(step + 1), 2);
            } else {
                if (kind == 1) bits.put(3, 2);
                if (kind == 2) bits.put(3, 2);
                bits.put(static_cast<std::uint32_t>(lengths[i]), 4);
            }
        }
    }
};

std::vector<int> lengths_of(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> lengths;
    for (const auto& [count, length] : runs) lengths.insert(lengths.end(), count, length);
    return lengths;
}

// KWAJ's LZ+Huffman: kinds 0-3 with every code of its fixed length (the canonical code of a
// symbol is then the symbol itself), stored as the kind gives; kind 4 with codes of many
// lengths, not in symbol order (MATCHLEN's last symbol unused), stored in kinds 3, 2, 1, 0, 3.
std::string kwaj_lzh_packed(const std::string& data, int kind) {
    const bool varied = kind == 4;
    const prefix_code_table match_length(
        varied ? lengths_of({{1, 2}, {2, 3}, {4, 4}, {8, 5}, {1, 0}}) : lengths_of({{16, 4}}));
    const prefix_code_table literal_run(varied ? lengths_of({{1, 1}, {1, 5}, {30, 6}})
                                               : lengths_of({{32, 5}}));
    const prefix_code_table offset(lengths_of({{64, 6}}));
    const prefix_code_table literal(varied ? lengths_of({{64, 7}, {128, 9}, {64, 8}})
                                           : lengths_of({{256, 8}}));
    const int kinds[5] = {varied ? 3 : kind, varied ? 2 : kind, varied ? 1 : kind,
                          varied ? 0 : kind, varied ? 3 : kind};
    msb_bits bits;
    for (int i = 0; i < 6; ++i) bits.put(static_cast<std::uint32_t>(kinds[std::min(i, 4)]), 4);
    match_length.store(bits, kinds[0]);
    match_length.store(bits, kinds[1]);  // MATCHLEN2: the same code
    literal_run.store(bits, kinds[2]);
    offset.store(bits, kinds[3]);
    literal.store(bits, kinds[4]);
    const std::size_t longest = varied ? 16 : 17;
    for (std::size_t at = 0; at < data.size();) {
        const auto [distance, length] = longest_match(data, at, 4095, longest);
        if (length >= 3) {
            match_length.put(bits, length - 2);  // MATCHLEN or MATCHLEN2 alike
            offset.put(bits, distance >> 6);
            bits.put(static_cast<std::uint32_t>(distance & 63), 6);
            at += length;
            continue;
        }
        // A run of literals up to the next match, at most 32.
        std::size_t run = 1;
        while (run < 32 && at + run < data.size() &&
               longest_match(data, at + run, 4095, longest).second < 3)
            ++run;
        match_length.put(bits, 0);
        literal_run.put(bits, run - 1);
        for (std::size_t i = 0; i < run; ++i)
            literal.put(bits, static_cast<std::uint8_t>(data[at + i]));
        at += run;
    }
    return bits.finish();
}

std::string mszip_packed(const std::string& data) {
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += 32768) {
        const std::size_t length = std::min<std::size_t>(32768, data.size() - at);
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        const std::size_t history = std::min<std::size_t>(at, 32768);
        if (history > 0)
            deflateSetDictionary(&stream,
                                 reinterpret_cast<const Bytef*>(data.data() + at - history),
                                 static_cast<uInt>(history));
        std::vector<std::uint8_t> packed(deflateBound(&stream, static_cast<uLong>(length)) + 16);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        stream.avail_in = static_cast<uInt>(length);
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        deflate(&stream, Z_FINISH);
        const std::size_t size = packed.size() - stream.avail_out;
        deflateEnd(&stream);
        put16(out, static_cast<std::uint32_t>(size + 2));
        out += "CK";
        out.append(reinterpret_cast<const char*>(packed.data()), size);
    }
    put16(out, 0);
    return out;
}

}  // namespace

std::string lzss_packed(const std::string& data, std::size_t start) {
    std::string out;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t flags_at = out.size();
        out += '\0';
        for (int bit = 0; bit < 8 && at < data.size(); ++bit) {
            const auto [distance, length] = longest_match(data, at, 4095, 18);
            if (length >= 3) {
                const std::size_t position = (start + at - distance) % 4096;
                out += static_cast<char>(position & 0xFF);
                out += static_cast<char>((position >> 4 & 0xF0) | (length - 3));
                at += length;
            } else {
                out[flags_at] = static_cast<char>(out[flags_at] | 1 << bit);
                out += data[at++];
            }
        }
    }
    return out;
}

std::string szdd_file(const std::string& data, char missing_letter) {
    std::string out(
        "SZDD\x88\xF0\x27\x33"
        "A",
        9);
    out += missing_letter;
    put32(out, static_cast<std::uint32_t>(data.size()));
    return out + lzss_packed(data, 4096 - 16);
}

std::string qbasic_file(const std::string& data) {
    std::string out("SZ \x88\xF0\x27\x33\xD1", 8);
    put32(out, static_cast<std::uint32_t>(data.size()));
    return out + lzss_packed(data, 4096 - 18);
}

std::string kwaj_file(const std::string& data, int method, const kwaj_fields& fields,
                      int code_kind) {
    std::string extension_bytes;
    std::uint16_t flags = 0;
    if (fields.size) {
        flags |= 0x01;
        put32(extension_bytes, *fields.size);
    }
    if (fields.unknown_fields) {
        flags |= 0x02 | 0x04;
        put16(extension_bytes, 0x1234);
        put16(extension_bytes, 3);
        extension_bytes += "abc";
    }
    if (fields.name) {
        flags |= 0x08;
        extension_bytes += *fields.name + std::string(1, '\0');
    }
    if (fields.extension) {
        flags |= 0x10;
        extension_bytes += *fields.extension + std::string(1, '\0');
    }
    if (fields.extra_text) {
        flags |= 0x20;
        put16(extension_bytes, static_cast<std::uint32_t>(fields.extra_text->size()));
        extension_bytes += *fields.extra_text;
    }
    std::string out("KWAJ\x88\xF0\x27\xD1", 8);
    put16(out, static_cast<std::uint32_t>(method));
    put16(out, static_cast<std::uint32_t>(14 + extension_bytes.size()));
    put16(out, flags);
    out += extension_bytes;
    switch (method) {
        case 0:
            return out + data;
        case 1: {
            std::string flipped = data;
            for (char& c : flipped) c = static_cast<char>(~c);
            return out + flipped;
        }
        case 2:
            return out + lzss_packed(data, 4096 - 18);
        case 3:
            return out + kwaj_lzh_packed(data, code_kind);
        default:
            return out + mszip_packed(data);
    }
}

}  // namespace archive::ms_compress::testing
