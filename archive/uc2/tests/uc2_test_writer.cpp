// The tests' UC2 writer: canonical codes from the default lengths, 16-bit little-endian words
// filled from their top bit, the directory's records packed as the reader's grammar has them.
#include "archive/uc2/tests/uc2_test_writer.h"

#include <array>
#include <cstring>

namespace uc2_tests {
namespace {

class bit_writer {
  public:
    void put(std::uint32_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            word_ = static_cast<std::uint16_t>(word_ << 1 | ((value >> bit) & 1));
            if (++used_ == 16) flush_word();
        }
    }
    bytes finish() {
        if (used_ > 0) {
            word_ = static_cast<std::uint16_t>(word_ << (16 - used_));
            flush_word();
        }
        return out_;
    }

  private:
    void flush_word() {
        out_.push_back(static_cast<std::uint8_t>(word_));
        out_.push_back(static_cast<std::uint8_t>(word_ >> 8));
        word_ = 0;
        used_ = 0;
    }
    bytes out_;
    std::uint16_t word_ = 0;
    int used_ = 0;
};

// The lengths UC2 starts from: 256 bytes, 60 distance classes, 28 length classes.
std::array<std::uint8_t, 344> default_lengths() {
    const std::uint8_t runs[][2] = {{10, 9},  {1, 7},    {1, 9},  {1, 7},  {19, 9}, {1, 7},
                                    {13, 8},  {1, 7},    {11, 8}, {1, 7},  {33, 8}, {1, 7},
                                    {35, 8},  {128, 10}, {16, 6}, {12, 7}, {6, 8},  {10, 9},
                                    {16, 10}, {9, 4},    {9, 5},  {10, 6}};
    std::array<std::uint8_t, 344> lengths{};
    int at = 0;
    for (const auto& run : runs)
        for (int i = 0; i < run[0]; ++i) lengths[at++] = run[1];
    return lengths;
}

struct code {
    std::uint32_t bits = 0;
    int length = 0;
};

std::vector<code> canonical(const std::uint8_t* lengths, int count) {
    std::vector<code> codes(count);
    std::uint32_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int symbol = 0; symbol < count; ++symbol) {
            if (lengths[symbol] != length) continue;
            codes[symbol] = {next, length};
            ++next;
        }
        next <<= 1;
    }
    return codes;
}

struct class_of {
    int symbol;
    std::uint32_t extra;
    int extra_bits;
};

class_of distance_class(std::uint32_t distance) {
    if (distance < 16) return {static_cast<int>(distance - 1), 0, 0};
    if (distance < 256) return {static_cast<int>(14 + distance / 16), distance % 16, 4};
    if (distance < 4096) return {static_cast<int>(29 + distance / 256), distance % 256, 8};
    return {static_cast<int>(44 + distance / 4096), distance % 4096, 12};
}

class_of length_class(std::uint32_t length) {
    struct range {
        std::uint32_t base;
        int extra;
    };
    std::vector<range> ranges;
    std::uint32_t base = 3;
    const auto add = [&](int count, int extra) {
        for (int i = 0; i < count; ++i) {
            ranges.push_back({base, extra});
            base += 1u << extra;
        }
    };
    add(8, 0);
    add(8, 1);
    add(8, 3);
    add(1, 6);
    add(1, 9);
    add(1, 11);
    add(1, 15);
    for (int i = static_cast<int>(ranges.size()) - 1; i >= 0; --i)
        if (length >= ranges[i].base) return {i, length - ranges[i].base, ranges[i].extra};
    return {0, 0, 0};
}

void put16(bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put_name(bytes& out, const std::string& name) {
    std::string base = name;
    std::string extension;
    if (const auto dot = name.find('.'); dot != std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    base.resize(8, ' ');
    extension.resize(3, ' ');
    out.insert(out.end(), base.begin(), base.end());
    out.insert(out.end(), extension.begin(), extension.end());
}

void put_os_meta(bytes& out, std::uint32_t parent, std::uint8_t attributes, std::uint32_t date_time,
                 const std::string& name, bool tagged) {
    put32(out, parent);
    out.push_back(attributes);
    put32(out, date_time);
    put_name(out, name);
    out.push_back(0);
    out.push_back(tagged ? 1 : 0);
}

void put_compression(bytes& out, std::uint32_t length, std::uint16_t method, std::uint32_t master,
                     std::uint32_t offset) {
    put32(out, length);
    put16(out, method);
    put32(out, master);
    put32(out, 1);
    put32(out, offset);
}

}  // namespace

std::vector<token> literals(const bytes& data) {
    std::vector<token> tokens;
    for (const std::uint8_t byte : data) tokens.push_back({byte, 0, 0});
    return tokens;
}

bytes encode_stream(const std::vector<token>& tokens, bool send_lengths) {
    const auto lengths = default_lengths();
    const auto main = canonical(lengths.data(), 316);
    const auto length_codes = canonical(lengths.data() + 316, 28);
    bit_writer out;
    out.put(1, 1);  // a block
    if (!send_lengths) {
        out.put(0, 1);
    } else {
        // Every symbol sent, each length unchanged (change 0); the tree has 0 and the repeat.
        out.put(1, 1);
        out.put(3, 2);
        for (int symbol = 0; symbol < 15; ++symbol) out.put(symbol == 0 || symbol == 14, 3);
        out.put(0, 1);
        for (int i = 0; i < 18; ++i) out.put(0b11, 2);  // 19 more each
        out.put(0, 1);
    }
    const auto match = [&](std::uint32_t distance, std::uint32_t length) {
        const class_of d = distance_class(distance);
        out.put(main[256 + d.symbol].bits, main[256 + d.symbol].length);
        out.put(d.extra, d.extra_bits);
        const class_of l = length_class(length);
        out.put(length_codes[l.symbol].bits, length_codes[l.symbol].length);
        out.put(l.extra, l.extra_bits);
    };
    for (const token& step : tokens) {
        if (step.literal >= 0) {
            out.put(main[step.literal].bits, main[step.literal].length);
        } else {
            match(step.distance, step.length);
        }
    }
    match(64001, 3);  // the end of the block
    out.put(0, 1);    // no more blocks
    return out.finish();
}

std::uint16_t check_of(const bytes& data) {
    std::uint16_t value = 0xA55A;
    for (std::size_t i = 0; i < data.size(); ++i)
        value ^= static_cast<std::uint16_t>(i % 2 == 0 ? data[i] : data[i] << 8);
    return value;
}

bytes write_archive(const archive_spec& spec) {
    bytes archive(29, 0);
    bytes listing;
    for (const master_spec& master : spec.masters) {
        const bytes coded = encode_stream(literals(master.data));
        const auto offset = static_cast<std::uint32_t>(archive.size());
        archive.insert(archive.end(), coded.begin(), coded.end());
        listing.push_back(3);
        put32(listing, master.index);
        put32(listing, 0);
        put32(listing, 0);
        put32(listing, 0);
        put16(listing, static_cast<std::uint32_t>(master.data.size()));
        put16(listing, 0xDEDE);
        put_compression(listing, static_cast<std::uint32_t>(coded.size()), 4, master.master,
                        offset);
    }
    for (const folder_spec& folder : spec.folders) {
        listing.push_back(1);
        put_os_meta(listing, folder.parent, 0x10, 0x5A215C00, folder.name, false);
        put32(listing, folder.index);
    }
    for (const file_spec& file : spec.files) {
        const bytes coded = encode_stream(file.tokens.empty() ? literals(file.data) : file.tokens,
                                          file.send_lengths);
        const auto offset = static_cast<std::uint32_t>(archive.size());
        archive.insert(archive.end(), coded.begin(), coded.end());
        listing.push_back(2);
        put_os_meta(listing, file.parent, file.attributes, file.dos_date_time, file.name,
                    !file.long_name.empty());
        put32(listing, file.stored_size >= 0 ? static_cast<std::uint32_t>(file.stored_size)
                                             : static_cast<std::uint32_t>(file.data.size()));
        put16(listing, file.stored_check >= 0 ? static_cast<std::uint32_t>(file.stored_check)
                                              : check_of(file.data));
        put_compression(listing, static_cast<std::uint32_t>(coded.size()), file.method, file.master,
                        offset);
        if (!file.long_name.empty()) {
            std::string tag = "AIP:Win95 LongN";
            tag.resize(16, '\0');
            listing.insert(listing.end(), tag.begin(), tag.end());
            put32(listing, static_cast<std::uint32_t>(file.long_name.size() + 1));
            listing.push_back(0);
            listing.insert(listing.end(), file.long_name.begin(), file.long_name.end());
            listing.push_back(0);
        }
    }
    listing.push_back(4);
    listing.push_back(0);
    listing.push_back(0);
    put32(listing, 0);
    std::string label = spec.label;
    label.resize(11, ' ');
    listing.insert(listing.end(), label.begin(), label.end());
    put32(listing, 0);

    const bytes coded = encode_stream(literals(listing));
    const auto directory_at = static_cast<std::uint32_t>(archive.size());
    put32(archive, static_cast<std::uint32_t>(coded.size()));
    put16(archive, 4);
    put32(archive, 1);
    archive.insert(archive.end(), coded.begin(), coded.end());

    bytes head;
    head.insert(head.end(), {'U', 'C', '2', 0x1A});
    const auto component = static_cast<std::uint32_t>(archive.size() - 13);
    put32(head, component);
    put32(head, component + 0x01B2C3D4u);
    head.push_back(0);
    put32(head, 1);
    put32(head, directory_at);
    put16(head, static_cast<std::uint16_t>(check_of(listing) ^ (spec.cut_directory_check ? 1 : 0)));
    head.push_back(0);
    put16(head, 200);
    put16(head, 200);
    head.push_back(0);
    std::memcpy(archive.data(), head.data(), 29);
    archive.insert(archive.end(), head.begin(), head.begin() + 13);
    return archive;
}

}  // namespace uc2_tests
