// The tests' ACE writer.
#include "archive/ace/tests/ace_stream_writer.h"

#include <algorithm>
#include <span>

#include "archive/ace/ace_bit_stream.h"
#include "archive/ace/ace_headers.h"
#include "archive/ace/ace_huffman.h"
#include "archive/ace/ace_modes.h"
#include "archive/decoding/byte_source.h"

namespace archive::ace::testing {
namespace {

constexpr int type_symbol = 283;

void put_number(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint32_t crc_of(const std::string& bytes) {
    return ace_crc32({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string framed(const std::string& body) {
    std::string header;
    put_number(header, crc_of(body) & 0xFFFF, 2);
    put_number(header, body.size(), 2);
    return header + body;
}

// One symbol of the main code: a byte, or the mode code with its mode's bits after it.
struct symbol {
    int value;
    written_block mode;
    std::uint32_t distance = 0;  // a match: how far back, and how long
    std::uint32_t length = 0;
};

int bit_length(std::uint32_t value) {
    int width = 0;
    while (value >> width) ++width;
    return width;
}

// The symbols in blocks of at most 32,767, the codes before each.
std::string write_symbols(const std::vector<symbol>& symbols) {
    bit_writer bits;
    std::vector<std::uint8_t> main_widths(284, 0);
    for (int i = 0; i < 256; ++i) main_widths[static_cast<std::size_t>(i)] = 9;
    for (int i = 260; i <= type_symbol; ++i) main_widths[static_cast<std::size_t>(i)] = 9;
    const std::vector<std::uint8_t> length_widths(255, 8);
    written_code main;
    written_code length;
    std::size_t left = 0;
    for (const symbol& each : symbols) {
        if (left == 0) {
            main = write_code(bits, main_widths);
            length = write_code(bits, length_widths);
            left =
                std::min<std::size_t>(32767, static_cast<std::size_t>(&symbols.back() - &each) + 1);
            bits.put(static_cast<std::uint32_t>(left), 15);
        }
        --left;
        main.put(bits, each.value);
        if (each.value >= 260 && each.value < type_symbol) {
            // A new distance: its bits below the top one, then the length less its base.
            const std::uint32_t raw = each.distance - 1;
            const int width = each.value - 260;
            if (width >= 2) bits.put(raw, width - 1);
            length.put(bits, static_cast<int>(each.length - (raw <= 255    ? 2
                                                             : raw <= 8191 ? 3
                                                                           : 4)));
        }
        if (each.value == type_symbol) {
            bits.put(each.mode.mode, 8);
            if (each.mode.mode == 1) {
                bits.put(each.mode.delta_distance, 8);
                bits.put(static_cast<std::uint32_t>(each.mode.bytes.size()), 17);
            } else if (each.mode.mode == 2) {
                bits.put(each.mode.exe_kind, 8);
            }
        }
    }
    return bits.finish();
}

// The bytes LZ77 must hold for a delta block to come out as `bytes`.
std::string delta_coded(const std::string& bytes, std::uint8_t distance, std::uint8_t& last) {
    const std::size_t plane = bytes.size() / distance;
    std::string planes(bytes.size(), '\0');
    for (std::size_t at = 0; at < plane; ++at)
        for (std::size_t record = 0; record < distance; ++record)
            planes[record * plane + at] = bytes[at * distance + record];
    for (std::size_t at = plane * distance; at < bytes.size(); ++at) planes[at] = bytes[at];
    std::string coded;
    for (char c : planes) {
        coded.push_back(static_cast<char>(static_cast<std::uint8_t>(c) - last));
        last = static_cast<std::uint8_t>(c);
    }
    return coded;
}

// The bytes LZ77 must hold for an exe block at `position` in its member to come out as `bytes`.
std::string exe_coded(const std::string& bytes, std::uint32_t position, std::uint8_t kind) {
    std::string coded = bytes;
    for (std::size_t at = 0; at + 4 < coded.size();) {
        const auto opcode = static_cast<std::uint8_t>(coded[at]);
        const std::uint32_t here = position + static_cast<std::uint32_t>(at);
        const int width = opcode == 0xE8 && kind != 0        ? 4
                          : opcode == 0xE8 || opcode == 0xE9 ? 2
                                                             : 0;
        if (width == 0) {
            ++at;
            continue;
        }
        std::uint32_t target = 0;
        for (int i = 0; i < width; ++i)
            target |= std::uint32_t{static_cast<std::uint8_t>(coded[at + 1 + i])} << (8 * i);
        target += here;
        for (int i = 0; i < width; ++i) coded[at + 1 + i] = static_cast<char>(target >> (8 * i));
        at += 1 + width;
    }
    return coded;
}

}  // namespace

void bit_writer::put(std::uint32_t value, int count) {
    for (int bit = count - 1; bit >= 0; --bit)
        bits_.push_back(static_cast<std::uint8_t>((value >> bit) & 1));
}

void bit_writer::truncate(std::size_t count) {
    bits_.resize(count);
}

std::string bit_writer::finish() {
    std::string bytes;
    for (std::size_t at = 0; at < bits_.size(); at += 32) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 32; ++i)
            word = word << 1 | (at + i < bits_.size() ? bits_[at + i] : 0);
        put_number(bytes, word, 4);
    }
    return bytes;
}

written_code write_code(bit_writer& bits, std::vector<std::uint8_t> widths) {
    const int upper = *std::max_element(widths.begin(), widths.end()) + 1;
    bits.put(static_cast<std::uint32_t>(widths.size() - 1), 9);
    bits.put(0, 4);
    bits.put(static_cast<std::uint32_t>(upper), 4);
    std::vector<std::uint8_t> width_widths(static_cast<std::size_t>(upper + 1), 4);
    for (int i = 0; i <= upper; ++i) bits.put(4, 3);
    written_code width_code;
    width_code.widths = width_widths;
    written_code code;
    code.widths = widths;
    for (written_code* each : {&width_code, &code}) {
        const auto sorted = sorted_by_width(each->widths);
        std::size_t used = 0;
        while (used < sorted.size() && each->widths[sorted[used]] != 0) ++used;
        each->codes.assign(each->widths.size(), 0);
        std::uint32_t next = 0;
        int length = each->widths[sorted[used - 1]];
        for (std::size_t rank = 0; rank < used; ++rank) {
            const auto symbol = sorted[used - 1 - rank];
            next <<= each->widths[symbol] - length;
            length = each->widths[symbol];
            each->codes[symbol] = next++;
        }
        if (each == &width_code)
            for (std::size_t i = 0; i < widths.size(); ++i) {
                const int previous = i == 0 ? 0 : widths[i - 1];
                width_code.put(bits, (widths[i] - previous + upper) % upper);
            }
    }
    return code;
}

std::string packed_comment(const std::string& text) {
    bit_writer bits;
    bits.put(static_cast<std::uint32_t>(text.size()), 15);
    std::vector<std::uint8_t> widths(284, 9);
    const written_code code = write_code(bits, widths);
    // A copy wherever the bytes at the place the last pair's sum was last seen go on as the
    // text does (the decoder looks there), else a byte.
    std::vector<std::size_t> last_seen(511, 0);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t from = 0;
        if (at > 1) {
            const std::size_t sum =
                static_cast<std::uint8_t>(text[at - 1]) + static_cast<std::uint8_t>(text[at - 2]);
            from = last_seen[sum];
            last_seen[sum] = at;
        }
        std::size_t length = 0;
        while (length < 29 && at + length < text.size() && text[from + length] == text[at + length])
            ++length;
        if (at > 1 && length >= 2) {
            code.put(bits, static_cast<int>(256 + length - 2));
            at += length;
        } else {
            code.put(bits, static_cast<std::uint8_t>(text[at]));
            ++at;
        }
    }
    return bits.finish();
}

std::string packed_member(const written_member& member) {
    if (!member.raw_packed.empty()) return member.raw_packed;
    if (member.type == 0) return member.bytes;
    std::vector<symbol> symbols;
    std::vector<written_block> blocks = member.blocks;
    if (blocks.empty()) blocks.push_back({0, member.bytes});
    std::uint32_t position = 0;
    std::uint8_t last_delta = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const written_block& block = blocks[i];
        if (i > 0 || block.mode != 0) symbols.push_back({type_symbol, block});
        std::string coded = block.bytes;
        if (block.mode == 1) {
            coded = delta_coded(block.bytes, block.delta_distance, last_delta);
        }
        if (block.mode == 2) coded = exe_coded(block.bytes, position, block.exe_kind);
        for (char c : coded) symbols.push_back({static_cast<std::uint8_t>(c), {}});
        for (const auto& [distance, length] : block.matches) {
            symbol match{260 + bit_length(distance - 1), {}};
            match.distance = distance;
            match.length = length;
            symbols.push_back(match);
        }
        position += static_cast<std::uint32_t>(block.bytes.size());
    }
    return write_symbols(symbols);
}

std::string ace_writer::main_header(std::uint8_t volume, bool multivolume) const {
    std::string body;
    std::uint16_t flags = flag::version20;
    if (!comment.empty()) flags |= flag::comment;
    if (solid) flags |= flag::solid;
    if (multivolume) flags |= flag::multivolume;
    put_number(body, main_header_type, 1);
    put_number(body, flags, 2);
    body += "**ACE**";
    put_number(body, 20, 1);
    put_number(body, 20, 1);
    put_number(body, 0, 1);
    put_number(body, volume, 1);
    put_number(body, 0x5A2B1C00, 4);
    body += std::string(8, '\0');
    if (!comment.empty()) {
        const std::string packed = packed_comment(comment);
        put_number(body, packed.size(), 2);
        body += packed;
    }
    return framed(body);
}

std::string ace_writer::file_header(const written_member& member, const std::string& data,
                                    std::uint16_t extra_flags, std::uint32_t crc) const {
    std::string body;
    std::uint16_t flags = flag::add_size | extra_flags;
    if (!member.comment.empty()) flags |= flag::comment;
    if (member.encrypted) flags |= flag::password;
    if (solid) flags |= flag::solid;
    put_number(body, file32_type, 1);
    put_number(body, flags, 2);
    put_number(body, data.size(), 4);
    put_number(body, member.raw_packed.empty() ? member.bytes.size() : member.raw_size, 4);
    put_number(body, 0x5A2B1C00, 4);
    put_number(body, member.folder ? folder_attribute : 0x20, 4);
    put_number(body, crc, 4);
    put_number(body, member.type, 1);
    put_number(body, member.type == 0 ? 0 : 3, 1);
    put_number(body, 2, 2);  // a dictionary of 4 KB
    put_number(body, 0, 2);
    put_number(body, member.name.size(), 2);
    body += member.name;
    if (!member.comment.empty()) {
        const std::string packed = packed_comment(member.comment);
        put_number(body, packed.size(), 2);
        body += packed;
    }
    return framed(body);
}

std::string ace_writer::archive() {
    header_offsets_.clear();
    data_offsets_.clear();
    std::string out = main_header(0, false);
    for (const written_member& member : members_) {
        const std::string data = packed_member(member);
        header_offsets_.push_back(out.size());
        out += file_header(member, data, 0,
                           member.raw_packed.empty() ? crc_of(member.bytes) : member.raw_crc);
        data_offsets_.push_back(out.size());
        out += data;
    }
    return out;
}

std::vector<std::string> ace_writer::volumes(std::size_t split) {
    std::vector<std::string> out{main_header(0, true)};
    for (const written_member& member : members_) {
        const std::string data = packed_member(member);
        const std::size_t parts = std::max<std::size_t>(1, (data.size() + split - 1) / split);
        for (std::size_t i = 0; i < parts; ++i) {
            if (i > 0) out.push_back(main_header(static_cast<std::uint8_t>(out.size()), true));
            std::uint16_t flags = 0;
            if (i > 0) flags |= flag::continued_from;
            if (i + 1 < parts) flags |= flag::continued_in;
            const std::string piece = data.substr(i * split, split);
            out.back() += file_header(member, piece, flags, crc_of(member.bytes)) + piece;
        }
    }
    return out;
}

namespace {

// The blocked method's first block: nothing but the mode code switching to `mode`.
void switch_mode_at_once(bit_writer& bits, std::uint8_t mode) {
    std::vector<std::uint8_t> main_widths(284, 0);
    main_widths[0] = main_widths[type_symbol] = 1;
    std::vector<std::uint8_t> length_widths(255, 0);
    length_widths[0] = length_widths[1] = 1;
    const written_code main = write_code(bits, main_widths);
    write_code(bits, length_widths);
    bits.put(1, 15);
    main.put(bits, type_symbol);
    bits.put(mode, 8);
}

struct random_bits {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

}  // namespace

random_mode_member random_sound_member(std::uint8_t mode, std::uint64_t size, std::uint32_t seed) {
    static constexpr int channels[4] = {1, 2, 3, 3};
    static constexpr int layout[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 2}, {1, 0, 2, 0}};
    const int layout_index = mode - 3;
    random_bits random{seed};
    // Which symbols the channels' state machines read: a run (0..31) leaves its channel
    // reading nothing for as many bytes, then one symbol from its third code.
    struct channel_state {
        int state = 0;
        int code = 0;
    };
    std::vector<channel_state> states(static_cast<std::size_t>(channels[layout_index]));
    std::vector<int> symbols;
    for (std::uint64_t i = 0; i < size; ++i) {
        channel_state& ch = states[static_cast<std::size_t>(layout[layout_index][i % 4])];
        if (ch.state != 2) {
            const std::uint32_t draw = random.next();
            ch.code = static_cast<int>(draw % 8 == 0 ? draw / 8 % 32 : 32 + draw / 8 % 256);
            if (ch.state == 1) ch.code = static_cast<int>(draw / 8 % 288);
            symbols.push_back(ch.code);
            if (ch.state == 0) {
                if (ch.code < 32) ch.state = 2;
            } else {
                ch.state = 0;
            }
        }
        if (ch.state == 2) {
            if (ch.code == 0)
                ch.state = 1;
            else
                --ch.code;
        }
    }
    bit_writer bits;
    switch_mode_at_once(bits, mode);
    std::vector<std::uint8_t> widths(289, 9);
    written_code code;
    for (int model = 0; model < 3 * channels[layout_index]; ++model)
        code = write_code(bits, widths);
    bits.put(static_cast<std::uint32_t>(symbols.size()), 15);
    for (int symbol : symbols) code.put(bits, symbol);
    return {bits.finish(), size};
}

random_mode_member random_picture_member(std::uint32_t width, std::uint32_t planes,
                                         std::uint32_t rows, std::uint32_t seed) {
    random_bits random{seed};
    bit_writer bits;
    switch_mode_at_once(bits, 7);
    const std::size_t header = bits.bit_list().size();
    bits.put(width, 12);
    bits.put(0, 1);
    bits.put(planes, 2);
    bits.put(0, 1);
    for (std::uint32_t row = 0; row < rows;) {
        // A row of random bits, cut where the picture decoder ends it; drawn again when they
        // name a plane kind that does not exist.
        const std::size_t before = bits.bit_list().size();
        bits.put(1, 1);
        for (std::uint32_t i = 0; i < width * 24 + 64; ++i) bits.put(random.next() >> 7 & 1, 1);
        const std::string bytes = bits.finish();
        const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        archive::decoding::memory_input memory(data);
        word_swapped_input input({{&memory, 0, data.size()}});
        archive::decoding::byte_source source(input, 0, input.size());
        ace::bits stream(source);
        for (std::size_t skipped = 0; skipped < header;) {
            const int step = static_cast<int>(std::min<std::size_t>(32, header - skipped));
            stream.read(step);
            skipped += static_cast<std::size_t>(step);
        }
        picture_decoder decoder;
        bool good = decoder.start(stream);
        for (std::uint32_t done = 0; good && done <= row; ++done)
            good = stream.read(1) == 1 && decoder.row(stream);
        if (!good || stream.overrun()) {
            bits.truncate(before);
            continue;
        }
        bits.truncate(8 * bytes.size() - static_cast<std::size_t>(stream.bits_left()));
        ++row;
    }
    return {bits.finish(), std::uint64_t{width} * rows};
}

}  // namespace archive::ace::testing
