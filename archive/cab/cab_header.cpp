// The cabinet's fixed header, little-endian throughout:
//
//   header  := "MSCF" reserved1:4 (0) cbCabinet:4 reserved2:4 coffFiles:4 reserved3:4
//              versionMinor:1 (3) versionMajor:1 (1) cFolders:2 cFiles:2 flags:2 setID:2
//              iCabinet:2 [cbCFHeader:2 cbCFFolder:1 cbCFData:1 abReserve:cbCFHeader]
//              [szCabinetPrev szDiskPrev] [szCabinetNext szDiskNext]     (NUL-ended strings)
//   flags   := 0x0001 previous cabinet, 0x0002 next cabinet, 0x0004 reserve sizes present
//   folder  := coffCabStart:4 cCFData:2 typeCompress:2 [abReserve:cbCFFolder]
//   file    := cbFile:4 uoffFolderStart:4 iFolder:2 date:2 time:2 attribs:2 szName
//   data    := csum:4 cbData:2 cbUncomp:2 [abReserve:cbCFData] ab:cbData
//   typeCompress := type:4 (0 none, 1 MSZIP, 2 Quantum, 3 LZX) level:4 window:5 (bits 8-12)
//
// The folders, files and data blocks are read by libmspack (cab_reader.cpp); here only what the
// table's check needs.
#include "archive/cab/cab_header.h"

#include <string>

namespace archive::cab {
namespace {

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

constexpr std::size_t fixed_header_size = 36;

}  // namespace

decoding::result<cabinet_header> read_cabinet_header(std::span<const std::uint8_t> bytes) {
    const auto not_cabinet = [] { return decoding::damaged("not a cabinet"); };
    if (bytes.size() < fixed_header_size || bytes[0] != 'M' || bytes[1] != 'S' || bytes[2] != 'C' ||
        bytes[3] != 'F' || le32(bytes, 4) != 0)
        return not_cabinet();
    if (bytes[24] != 3 || bytes[25] != 1)
        return decoding::unsupported("cabinet format version " + std::to_string(bytes[25]) + "." +
                                     std::to_string(bytes[24]));
    cabinet_header header;
    header.size = le32(bytes, 8);
    header.files_offset = le32(bytes, 16);
    header.folders = static_cast<std::uint16_t>(le16(bytes, 26));
    header.files = static_cast<std::uint16_t>(le16(bytes, 28));
    header.flags = static_cast<std::uint16_t>(le16(bytes, 30));
    header.set_id = static_cast<std::uint16_t>(le16(bytes, 32));
    header.index = static_cast<std::uint16_t>(le16(bytes, 34));
    if (header.size < fixed_header_size || header.files_offset < fixed_header_size ||
        header.files_offset >= header.size)
        return not_cabinet();
    return header;
}

archive::detection detect_cab(std::span<const std::uint8_t> head, std::uint64_t) {
    const auto header = read_cabinet_header(head);
    if (!header.ok()) return archive::detection::none;
    return (header->flags & previous_cabinet) != 0 ? archive::detection::later_volume
                                                   : archive::detection::archive;
}

std::string method_name(int compression_type) {
    const int window = (compression_type >> 8) & 0x1F;
    switch (compression_type & 0x0F) {
        case 0:
            return "None";
        case 1:
            return "MSZIP";
        case 2:
            return "Quantum:" + std::to_string(window);
        case 3:
            return "LZX:" + std::to_string(window);
        default:
            return "type " + std::to_string(compression_type & 0x0F);
    }
}

bool method_known(int compression_type) {
    return (compression_type & 0x0F) <= 3;
}

}  // namespace archive::cab
