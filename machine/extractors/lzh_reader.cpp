// The LZH reader ("5"): liblhasa walks the headers (levels 0-3) and decodes lh0, lh1, lh4-lh7,
// lzs, lz4, lz5 and pm0-pm2. The archive is read from memory through our own input stream, so
// that each member's compressed bytes are known exactly: they go to a liblhasa decoder, and
// every member's decoded bytes are checked against its CRC-16 by our own computation.
#include <lhasa.h>

#include <cstring>
#include <vector>

#include "machine/extractors/crc.h"
#include "machine/extractors/extraction.h"
#include "machine/extractors/mapped_file.h"

namespace extractors {
namespace {

// The archive as liblhasa's input stream; position is where the reader has got to.
struct memory_stream {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

int stream_read(void* handle, void* buffer, std::size_t length) {
    auto& stream = *static_cast<memory_stream*>(handle);
    const std::size_t count = std::min(length, stream.bytes.size() - stream.position);
    // An empty archive maps to no bytes at all: nothing to copy, and no pointer to copy from.
    if (count == 0) return 0;
    std::memcpy(buffer, stream.bytes.data() + stream.position, count);
    stream.position += count;
    return static_cast<int>(count);
}

int stream_skip(void* handle, std::size_t length) {
    auto& stream = *static_cast<memory_stream*>(handle);
    if (length > stream.bytes.size() - stream.position) return 0;
    stream.position += length;
    return 1;
}

void stream_close(void*) {}

const LHAInputStreamType memory_stream_type = {stream_read, stream_skip, stream_close};

// One member's compressed bytes, handed to the decoder as it asks for them.
struct compressed_data {
    const std::uint8_t* next = nullptr;
    std::size_t left = 0;
};

std::size_t decoder_read(void* buffer, std::size_t length, void* user_data) {
    auto& data = *static_cast<compressed_data*>(user_data);
    const std::size_t count = std::min(length, data.left);
    if (count == 0) return 0;
    std::memcpy(buffer, data.next, count);
    data.next += count;
    data.left -= count;
    return count;
}

}  // namespace

void extract_lzh(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    const auto file = map_archive(request.source, report);
    if (!file) return;
    memory_stream stream{file->bytes()};
    LHAInputStream* input = lha_input_stream_new(&memory_stream_type, &stream);
    LHAReader* reader = input ? lha_reader_new(input) : nullptr;
    if (!reader) {
        if (input) lha_input_stream_free(input);
        report.archive_failed("cannot read " + request.source.string());
        return;
    }
    lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
    std::vector<std::uint8_t> buffer(64 * 1024);
    int members = 0;
    while (LHAFileHeader* header = lha_reader_next_file(reader)) {
        ++members;
        std::string name = header->path ? header->path : "";
        if (header->filename) name += header->filename;
        if (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) {
            if (header->symlink_target)
                report.member_failed(name, "symbolic link not created");
            else
                output.make_directory(name);
            continue;
        }
        LHADecoderType* type = lha_decoder_for_name(header->compress_method);
        if (!type) {
            report.member_failed(name,
                                 std::string("method not supported: ") + header->compress_method);
            continue;
        }
        // The reader has just read the header: the member's data starts here.
        const std::size_t start = stream.position;
        if (header->compressed_length > stream.bytes.size() - start) {
            report.member_failed(name, "damaged: data ends early");
            continue;
        }
        compressed_data data{stream.bytes.data() + start, header->compressed_length};
        LHADecoder* decoder = lha_decoder_new(type, decoder_read, &data, header->length);
        if (!decoder) {
            report.member_failed(name, "cannot decode");
            continue;
        }
        if (!output.open_member(name, header->length)) {
            lha_decoder_free(decoder);
            continue;
        }
        if (header->timestamp != 0) output.set_member_time(header->timestamp);
        std::uint64_t total = 0;
        std::uint16_t crc = 0;
        bool good = true;
        for (;;) {
            const std::size_t got = lha_decoder_read(decoder, buffer.data(), buffer.size());
            if (got == 0) break;
            total += got;
            crc = crc16_update(crc, {buffer.data(), got});
            if (!output.write_member({buffer.data(), got})) {
                good = false;
                break;
            }
        }
        if (good && total != header->length) {
            report.member_failed(name, "damaged: data ends early");
            good = false;
        } else if (good && crc != header->crc) {
            report.member_failed(name, "CRC error");
            good = false;
        }
        lha_decoder_free(decoder);
        output.close_member(good);
    }
    if (members == 0)
        report.archive_failed("not an LZH archive: " + request.source.filename().string());
    lha_reader_free(reader);
    lha_input_stream_free(input);
}

}  // namespace extractors
