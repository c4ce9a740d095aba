// The decoder for each unpack version, and the sink members are decoded into.
#include "archive/rar/rar_unpacker.h"

#include <algorithm>

#include "archive/decoding/crc.h"
#include "archive/rar/rar15_decoder.h"
#include "archive/rar/rar20_decoder.h"
#include "archive/rar/rar29_unpacker.h"

namespace archive::rar {

bool member_sink::take(std::span<const std::uint8_t> bytes) {
    const bool fits = bytes.size() <= left_;
    if (!fits) bytes = bytes.first(static_cast<std::size_t>(left_));
    if (bytes.empty()) return fits;
    crc_ = rar13_
               ? archive::decoding::rar13_checksum_update(static_cast<std::uint16_t>(crc_), bytes)
               : archive::decoding::crc32_update(crc_, bytes);
    left_ -= bytes.size();
    taken_ += bytes.size();
    if (output_ && !refused_ && !output_->write_member(bytes)) refused_ = true;
    return fits && !refused_;
}

std::unique_ptr<rar_unpacker> make_unpacker(int unpack_version) {
    switch (unpack_version) {
        case 10:
        case 13:
        case 15:
            return make_rar15_unpacker();
        case 20:
        case 26:
            return make_rar20_unpacker();
        case 29:
        case 36:
            return make_rar29_unpacker();
        default:
            return nullptr;
    }
}

bool have_decoder(int unpack_version) {
    return unpack_version == 10 || unpack_version == 13 || unpack_version == 15 ||
           unpack_version == 20 || unpack_version == 26 || unpack_version == 29 ||
           unpack_version == 36;
}

std::string version_name(int unpack_version) {
    switch (unpack_version) {
        case 10:
        case 13:
            return "RAR 1.3";
        case 15:
            return "RAR 1.5";
        case 20:
        case 26:
            return "RAR 2.0";
        case 29:
        case 36:
            return "RAR 2.9";
        default:
            return "unpack version " + std::to_string(unpack_version);
    }
}

}  // namespace archive::rar
