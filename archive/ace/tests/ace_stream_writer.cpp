// The tests' ACE writer.
#include "archive/ace/tests/ace_stream_writer.h"

#include <algorithm>
#include <span>

#include "archive/ace/ace_headers.h"
#include "archive/ace/ace_huffman.h"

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
};

// The symbols in blocks of at most 32,767, the codes before each.
std::string write_symbols(const std::vector<symbol>& symbols) {
    bit_writer bits;
    std::vector<std::uint8_t> main_widths(284, 0);
    for (int i = 0; i < 256; ++i) main_widths[static_cast<std::size_t>(i)] = 9;
    main_widths[type_symbol] = 9;
    std::vector<std::uint8_t> length_widths(255, 0);
    length_widths[0] = length_widths[1] = 1;
    written_code main;
    std::size_t left = 0;
    for (const symbol& each : symbols) {
        if (left == 0) {
            main = write_code(bits, main_widths);
            write_code(bits, length_widths);
            left =
                std::min<std::size_t>(32767, static_cast<std::size_t>(&symbols.back() - &each) + 1);
            bits.put(static_cast<std::uint32_t>(left), 15);
        }
        --left;
        main.put(bits, each.value);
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
    for (int bit = count - 1; bit >= 0; --bit) {
        word_ = word_ << 1 | ((value >> bit) & 1);
        if (++used_ == 32) {
            put_number(bytes_, word_, 4);
            word_ = 0;
            used_ = 0;
        }
    }
}

std::string bit_writer::finish() {
    if (used_ > 0) put(0, 32 - used_);
    return bytes_;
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
    std::vector<std::uint8_t> widths(284, 0);
    for (int i = 0; i < 256; ++i) widths[static_cast<std::size_t>(i)] = 8;
    const written_code code = write_code(bits, widths);
    for (char c : text) code.put(bits, static_cast<std::uint8_t>(c));
    return bits.finish();
}

std::string packed_member(const written_member& member) {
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
    put_number(body, member.bytes.size(), 4);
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
        out += file_header(member, data, 0, crc_of(member.bytes));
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

}  // namespace archive::ace::testing
