// Stored and deflated ZIP members: libdeflate for those decoded whole; for the larger ones
// ISA-L's inflate on a bare deflate stream (loaded with dlopen on the first of them) or, without
// libisal, zlib's raw inflate (window bits -15: a bare deflate stream, as ZIP stores it).
#include "archive/zip/zip_member_decoder.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>
#include <span>

#include "archive/decoding/byte_source.h"
#include "archive/decoding/crc.h"
#include "archive/isal_on_demand.h"

namespace archive::zip {
namespace {

using decoding::complete;
using decoding::damaged;
using decoding::decode_result;
using decoding::refused;

const char* const broken = "damaged: the compressed data is broken";
const char* const more = "damaged: decodes to more bytes than its header declares";
const char* const fewer = "damaged: decodes to fewer bytes than its header declares";
const char* const early = "damaged: the compressed data ends before its stored size";
const char* const unreadable = "the archive cannot be read";

const archive::isal_inflate_functions& isal() {
    return archive::isal_inflate_library();
}

}  // namespace

struct zip_member_decoder::isal_stream {
    inflate_state state;
};

struct zip_member_decoder::zlib_stream {
    z_stream stream{};
    bool ready = false;
    ~zlib_stream() {
        if (ready) inflateEnd(&stream);
    }
};

std::uint8_t* zip_member_decoder::buffer::room(std::size_t size) {
    size = std::max<std::size_t>(size, 1);
    if (size > capacity) {
        bytes.reset(new std::uint8_t[size]);
        capacity = size;
    }
    return bytes.get();
}

zip_member_decoder::zip_member_decoder(std::uint64_t whole_limit, streaming in_pieces)
    : whole_limit_(whole_limit),
      in_pieces_(in_pieces),
      whole_(libdeflate_alloc_decompressor()),
      stream_(std::make_unique<zlib_stream>()) {
    if (!whole_) throw std::bad_alloc();
}

zip_member_decoder::~zip_member_decoder() {
    libdeflate_free_decompressor(whole_);
}

decode_result zip_member_decoder::decode(const decoding::archive_input& input, int method,
                                         std::uint64_t data_offset, std::uint64_t compressed_size,
                                         std::uint64_t original_size, member_output& output) {
    crc_ = 0;
    if (method == 0) {
        if (compressed_size != original_size)
            return damaged("damaged: a stored member whose sizes differ");
        return copy_stored(input, data_offset, original_size, output);
    }
    if (original_size <= whole_limit_ && compressed_size <= whole_limit_)
        return inflate_whole(input, data_offset, compressed_size, original_size, output);
    if (in_pieces_ == streaming::fastest && isal().inflate)
        return inflate_with_isal(input, data_offset, compressed_size, original_size, output);
    return inflate_streaming(input, data_offset, compressed_size, original_size, output);
}

decode_result zip_member_decoder::copy_stored(const decoding::archive_input& input,
                                              std::uint64_t offset, std::uint64_t size,
                                              member_output& output) {
    std::uint8_t* piece =
        decoded_.room(static_cast<std::size_t>(std::min<std::uint64_t>(size, piece_size)));
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - done, piece_size));
        const auto got = input.read_at(offset + done, {piece, want});
        if (!got) return damaged(unreadable);
        if (*got < want) return damaged("damaged: member data out of range");
        crc_ = archive::decoding::crc32_update(crc_, {piece, want});
        if (!output.write_member({piece, want})) return refused();
        done += want;
    }
    return complete();
}

decode_result zip_member_decoder::inflate_whole(const decoding::archive_input& input,
                                                std::uint64_t offset, std::uint64_t compressed_size,
                                                std::uint64_t original_size,
                                                member_output& output) {
    const auto in_size = static_cast<std::size_t>(compressed_size);
    const auto out_size = static_cast<std::size_t>(original_size);
    std::uint8_t* in = compressed_.room(in_size);
    std::uint8_t* out = decoded_.room(out_size);
    const auto got = input.read_at(offset, {in, in_size});
    if (!got) return damaged(unreadable);
    if (*got < in_size) return damaged("damaged: member data out of range");
    std::size_t used = 0;
    std::size_t made = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress_ex(whole_, in, in_size, out, out_size, &used, &made);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return damaged(more);
    if (result != LIBDEFLATE_SUCCESS) return damaged(broken);
    if (made < out_size) return damaged(fewer);
    if (used < in_size) return damaged(early);
    crc_ = archive::decoding::crc32_update(0, {out, out_size});
    if (out_size > 0 && !output.write_member({out, out_size})) return refused();
    return complete();
}

decode_result zip_member_decoder::inflate_streaming(const decoding::archive_input& input,
                                                    std::uint64_t offset,
                                                    std::uint64_t compressed_size,
                                                    std::uint64_t original_size,
                                                    member_output& output) {
    z_stream& stream = stream_->stream;
    if (!stream_->ready) {
        if (inflateInit2(&stream, -15) != Z_OK) throw std::bad_alloc();
        stream_->ready = true;
    } else {
        inflateReset(&stream);
    }
    decoding::byte_source compressed(input, offset, compressed_size);
    std::uint8_t* out = decoded_.room(piece_size);
    std::uint64_t produced = 0;
    stream.avail_in = 0;
    for (;;) {
        if (stream.avail_in == 0) {
            const auto piece = compressed.next();
            if (piece.empty()) return damaged(compressed.read_failed() ? unreadable : broken);
            // zlib takes no const input, though it never writes through it.
            stream.next_in = const_cast<Bytef*>(piece.data());
            stream.avail_in = static_cast<uInt>(piece.size());
        }
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(piece_size);
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t made = piece_size - stream.avail_out;
        if (made > 0) {
            if (made > original_size - produced) return damaged(more);
            produced += made;
            crc_ = archive::decoding::crc32_update(crc_, {out, made});
            if (!output.write_member({out, made})) return refused();
        }
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_in == 0))
            return damaged(broken);
    }
    if (produced < original_size) return damaged(fewer);
    if (stream.avail_in > 0 || compressed.remaining() > 0) return damaged(early);
    return complete();
}

decode_result zip_member_decoder::inflate_with_isal(const decoding::archive_input& input,
                                                    std::uint64_t offset,
                                                    std::uint64_t compressed_size,
                                                    std::uint64_t original_size,
                                                    member_output& output) {
    if (!isal_) isal_ = std::make_unique<isal_stream>();
    inflate_state& state = isal_->state;
    isal().init(&state);  // a bare deflate stream, no checksum of its own
    decoding::byte_source compressed(input, offset, compressed_size);
    std::uint8_t* out = decoded_.room(piece_size);
    std::uint64_t produced = 0;
    bool input_left = true;
    state.avail_in = 0;
    for (;;) {
        if (state.avail_in == 0 && input_left) {
            const auto piece = compressed.next();
            if (piece.empty()) {
                if (compressed.read_failed()) return damaged(unreadable);
                input_left = false;
            }
            // ISA-L takes no const input, though it never writes through it.
            state.next_in = const_cast<std::uint8_t*>(piece.data());
            state.avail_in = static_cast<std::uint32_t>(piece.size());
        }
        state.next_out = out;
        state.avail_out = static_cast<std::uint32_t>(piece_size);
        const int status = isal().inflate(&state);
        const std::size_t made = piece_size - state.avail_out;
        if (made > 0) {
            if (made > original_size - produced) return damaged(more);
            produced += made;
            crc_ = archive::decoding::crc32_update(crc_, {out, made});
            if (!output.write_member({out, made})) return refused();
        }
        if (status != ISAL_DECOMP_OK) return damaged(broken);
        if (state.block_state == ISAL_BLOCK_FINISH) break;
        // Everything given and the output not full, yet the stream goes on: it is cut short.
        if (!input_left && state.avail_in == 0 && state.avail_out > 0) return damaged(broken);
    }
    if (produced < original_size) return damaged(fewer);
    // ISA-L reads ahead a few bytes into its bit buffer: the whole bytes left there are input
    // the stream did not take.
    const bool bytes_read_ahead = state.read_in_length >= 8;
    if (state.avail_in > 0 || bytes_read_ahead || compressed.remaining() > 0) return damaged(early);
    return complete();
}

}  // namespace archive::zip
