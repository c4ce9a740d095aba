// PAK's extended records, kept after the archive's end marker: remarks for the archive and its
// members, and the folder each member was taken from.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace archive::arc {

struct pak_records {
    std::string archive_remark;
    std::map<unsigned, std::string> member_remarks;  // by member number, counted from 1
    std::map<unsigned, std::string> member_folders;  // DOS folder names, '\' between parts
    std::size_t length = 0;  // how many bytes the records take, their end mark included
    std::string problem;     // empty, or why the records could not all be read
};

// Reads the records that follow the end marker (`bytes` start just after 0x1A 0x00), up to
// their end mark or to a byte that starts no record.
pak_records parse_pak_records(std::span<const std::uint8_t> bytes);

}  // namespace archive::arc
