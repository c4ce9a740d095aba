// libFuzzer target for the members ZIP's reader decodes itself: the bytes are taken as a local
// header (read through the archive input, with the data descriptor after its data) and as a stored
// or deflated member, decoded whole and in pieces (by ISA-L's inflate and by zlib's). Every decode
// must end cleanly, never pass its declared size, and give exactly that size when it says it is
// complete. The whole input is also read as a central directory, and searched for directory entries
// as an archive without an end record is.
//
// Input: method:1 (bit 0: deflate, else stored) original-size:3 (little endian) compressed
// bytes; the whole input is also the archive the local header is looked for in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/test_outputs.h"
#include "archive/zip/zip_directory.h"
#include "archive/zip/zip_local_header.h"
#include "archive/zip/zip_member_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive;
    using namespace archive::zip;
    const decoding::memory_input archive({data, size});
    archive::zip::read_zip_directory({data, size});
    archive::zip::find_zip_directory_entries({data, size});
    if (const auto local = archive::zip::read_zip_local_header(archive, 0); local.ok())
        archive::zip::read_zip_descriptor_crc(archive, local->data_offset + local->compressed_size);
    if (size < 4) return 0;
    const int method = (data[0] & 1) ? 8 : 0;
    const std::uint64_t original_size = data[1] | data[2] << 8 | std::uint32_t{data[3]} << 16;
    static zip_member_decoder whole;
    static zip_member_decoder in_pieces(64);
    static zip_member_decoder in_pieces_by_zlib(64, zip_member_decoder::streaming::zlib);
    for (archive::zip::zip_member_decoder* decoder : {&whole, &in_pieces, &in_pieces_by_zlib}) {
        decoding::discarding_output output;
        output.open_member("MEMBER", original_size);
        const auto result = decoder->decode(archive, method, 4, size - 4, original_size, output);
        if (output.overran_declared_size) __builtin_trap();
        if (result.ok() && output.bytes_taken != original_size) __builtin_trap();
    }
    return 0;
}
