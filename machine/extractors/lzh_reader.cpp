// The LZH reader ("5"): liblhasa walks the headers (levels 0-3) and decodes lh0, lh1, lh4-lh7,
// lzs, lz4, lz5 and pm0-pm2; every member is checked here against its stored CRC-16.
#include <lhasa.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "crc.h"
#include "extraction.h"

namespace extractors {

void extract_lzh(const extraction_request& request, member_output& output,
                 extraction_report& report) {
    std::FILE* file = std::fopen(request.source.c_str(), "rb");
    if (!file) {
        report.archive_failed("cannot open " + request.source.string());
        return;
    }
    LHAInputStream* stream = lha_input_stream_from_FILE(file);
    LHAReader* reader = stream ? lha_reader_new(stream) : nullptr;
    if (!reader) {
        if (stream) lha_input_stream_free(stream);
        std::fclose(file);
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
        if (!lha_decoder_for_name(header->compress_method)) {
            report.member_failed(name,
                                 std::string("method not supported: ") + header->compress_method);
            continue;
        }
        if (!output.open_member(name, header->length)) continue;
        if (header->timestamp != 0) output.set_member_time(header->timestamp);
        std::uint16_t crc = 0;
        std::uint64_t total = 0;
        bool good = true;
        for (;;) {
            const std::size_t got = lha_reader_read(reader, buffer.data(), buffer.size());
            if (got == 0) break;
            const std::span<const std::uint8_t> piece(buffer.data(), got);
            crc = crc16_update(crc, piece);
            total += got;
            if (!output.write_member(piece)) {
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
        output.close_member(good);
    }
    if (members == 0) report.archive_failed("not an LZH archive: " + request.source.string());
    lha_reader_free(reader);
    lha_input_stream_free(stream);
    std::fclose(file);
}

}  // namespace extractors
