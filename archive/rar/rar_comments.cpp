// Comments of RAR archives and their members.
#include "archive/rar/rar_comments.h"

#include <vector>

#include "archive/decoding/crc.h"
#include "archive/rar/rar_unpacker.h"

namespace archive::rar {

std::optional<std::string> unpack_comment(const listed_comment& comment, std::string& problem) {
    const old_comment& packed = comment.packed;
    std::vector<std::uint8_t> text;
    if (packed.method == 0x30) {
        text.assign(packed.packed.begin(), packed.packed.end());
        if (text.size() > packed.unpacked_size) text.resize(packed.unpacked_size);
    } else {
        // An old comment says its version; RAR 1.5 and 2.0 wrote their own.
        auto unpacker = make_unpacker(packed.unpack_version);
        if (!unpacker) {
            problem = "comment packed by " + version_name(packed.unpack_version) + ": not shown";
            return std::nullopt;
        }
        struct collecting_output final : member_output {
            std::vector<std::uint8_t>& bytes;
            explicit collecting_output(std::vector<std::uint8_t>& into) : bytes(into) {}
            void make_directory(std::string_view) override {}
            bool open_member(std::string_view, std::uint64_t) override { return true; }
            bool write_member(std::span<const std::uint8_t> more) override {
                bytes.insert(bytes.end(), more.begin(), more.end());
                return true;
            }
            void close_member(bool) override {}
        } collect(text);
        member_sink sink(&collect, packed.unpacked_size);
        decoding::byte_source source(packed.packed);
        const auto result =
            unpacker->decode_member(source, packed.unpacked_size, false, 0x10000, sink);
        if (!result.ok()) {
            problem = "comment damaged: " + result.message();
            return std::nullopt;
        }
    }
    if (comment.rar13) return std::string(text.begin(), text.end());
    const std::uint32_t crc = archive::decoding::crc32_update(0, text);
    const bool good = comment.text_crc32 ? crc == *comment.text_crc32
                                         : static_cast<std::uint16_t>(crc) == packed.text_crc;
    if (!good) {
        problem = "comment damaged (CRC error)";
        return std::nullopt;
    }
    return std::string(text.begin(), text.end());
}

void note_comment(extraction_report& report, const std::string& lead, const std::string& text) {
    std::vector<std::string> lines{""};
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        const unsigned char byte = static_cast<unsigned char>(c);
        lines.back() += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::size_t i = 0; i < lines.size() && i < most_comment_lines; ++i) {
        const std::string line = lines[i].substr(0, most_comment_line_length);
        report.note(i == 0 ? lead + line : std::string(lead.size(), ' ') + line);
    }
    if (lines.size() > most_comment_lines)
        report.note(std::string(lead.size(), ' ') + "(" +
                    std::to_string(lines.size() - most_comment_lines) + " more lines)");
}

}  // namespace archive::rar
