// Stored (0) and deflated (8) ZIP members, decoded by us from the archive input into a
// member_output: a deflated member up to whole_limit bytes is read and decoded whole
// (libdeflate, about twice as fast as zlib), a larger one in pieces, so that memory stays
// bounded whatever the member's size, by ISA-L's inflate (libisal, loaded on the first such
// member; as fast as libdeflate) or, without that library, zlib's; the CRC-32 of the bytes
// written is kept on the way. The caller opens and closes the member and checks the CRC.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/decode_result.h"
#include "archive/extraction.h"

struct libdeflate_decompressor;

namespace archive::zip {

class zip_member_decoder {
  public:
    // Deflated members of at most this many bytes (decoded and compressed alike) are decoded
    // whole, by libdeflate; the larger ones in pieces, by ISA-L's inflate as fast. The two
    // buffers then take at most 512 KiB.
    static constexpr std::uint64_t default_whole_limit = std::uint64_t{256} << 10;
    // A stored member, or a streamed one's output, goes out in pieces of this size.
    static constexpr std::size_t piece_size = std::size_t{256} << 10;

    // Which inflate decodes the members in pieces: ISA-L's where libisal can be loaded, else
    // zlib's; or zlib's alone.
    enum class streaming { fastest, zlib };

    explicit zip_member_decoder(std::uint64_t whole_limit = default_whole_limit,
                                streaming in_pieces = streaming::fastest);
    ~zip_member_decoder();
    zip_member_decoder(const zip_member_decoder&) = delete;
    zip_member_decoder& operator=(const zip_member_decoder&) = delete;

    // True for the methods decode reads: 0 (stored) and 8 (deflate).
    static bool handles(int method) { return method == 0 || method == 8; }

    // Decodes the compressed bytes [data_offset, data_offset + compressed_size) of input into
    // output, which must come to exactly original_size bytes; the compressed data must end
    // where its size says. Damage is named ("damaged: the compressed data is broken"); refused
    // when the output refused bytes (it has said why).
    decoding::decode_result decode(const decoding::archive_input& input, int method,
                                   std::uint64_t data_offset, std::uint64_t compressed_size,
                                   std::uint64_t original_size, member_output& output);
    // The CRC-32 of the bytes the last decode wrote.
    std::uint32_t crc() const { return crc_; }

  private:
    decoding::decode_result copy_stored(const decoding::archive_input& input, std::uint64_t offset,
                                        std::uint64_t size, member_output& output);
    decoding::decode_result inflate_whole(const decoding::archive_input& input,
                                          std::uint64_t offset, std::uint64_t compressed_size,
                                          std::uint64_t original_size, member_output& output);
    decoding::decode_result inflate_streaming(const decoding::archive_input& input,
                                              std::uint64_t offset, std::uint64_t compressed_size,
                                              std::uint64_t original_size, member_output& output);
    decoding::decode_result inflate_with_isal(const decoding::archive_input& input,
                                              std::uint64_t offset, std::uint64_t compressed_size,
                                              std::uint64_t original_size, member_output& output);

    std::uint64_t whole_limit_;
    streaming in_pieces_;
    libdeflate_decompressor* whole_ = nullptr;
    struct zlib_stream;
    std::unique_ptr<zlib_stream> stream_;
    struct isal_stream;
    std::unique_ptr<isal_stream> isal_;  // made for the first member ISA-L decodes
    // A buffer kept from member to member, so that its pages are touched once; it only grows.
    struct buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;
        std::uint8_t* room(std::size_t size);
    };
    buffer compressed_;
    buffer decoded_;
    std::uint32_t crc_ = 0;
};

}  // namespace archive::zip
