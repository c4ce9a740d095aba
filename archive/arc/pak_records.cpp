// Parse of PAK's extended records.
//
// Byte grammar (little endian), after the ARC end marker 0x1A 0x00:
//   records := { record } [ 0xFE 0x00 ]
//   record  := 0xFE type:u8 (1..) member:u16 length:u32 data[length]
//   type 1: remark of the archive (member 0) or of member `member`
//   type 2: remark of member `member`
//   type 3: the folder of member `member`: a DOS path, '\' between parts, maybe NUL-ended
//   other types (security envelopes and the like) are skipped.
// Members are numbered from 1 in archive order. Nothing after the end marker (an archive
// written by ARC) means no records. The records end at their end mark or at a byte other than
// 0xFE; what follows them is the reader's to judge.
#include "archive/arc/pak_records.h"

#include "archive/decoding/le_cursor.h"

namespace archive::arc {

namespace {

std::string text_of(std::span<const std::uint8_t> data) {
    std::string text(reinterpret_cast<const char*>(data.data()), data.size());
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// "DIR\SUB\" or "\DIR\SUB" -> "DIR\SUB"; forward slashes count as separators too.
std::string folder_of(std::span<const std::uint8_t> data) {
    std::string folder = text_of(data);
    for (char& c : folder)
        if (c == '/') c = '\\';
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

}  // namespace

pak_records parse_pak_records(std::span<const std::uint8_t> bytes) {
    pak_records records;
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == 0xFE) {
        if (at + 1 < bytes.size() && bytes[at + 1] == 0) {
            records.length = at + 2;
            return records;
        }
        if (bytes.size() - at < 8) {
            records.problem = "extended record cut short";
            return records;
        }
        std::uint8_t type = bytes[at + 1];
        decoding::le_cursor fields(bytes);
        unsigned member = fields.u16_at(at + 2);
        std::uint64_t length = fields.u32_at(at + 4);
        at += 8;
        if (length > bytes.size() - at) {
            records.problem = "extended record cut short";
            return records;
        }
        auto data = bytes.subspan(at, length);
        at += length;
        if (type == 1 && member == 0)
            records.archive_remark = text_of(data);
        else if (type == 1 || type == 2)
            records.member_remarks[member] = text_of(data);
        else if (type == 3 && member != 0)
            records.member_folders[member] = folder_of(data);
        records.length = at;
    }
    return records;
}

}  // namespace archive::arc
