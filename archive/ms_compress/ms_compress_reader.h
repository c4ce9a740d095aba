// The readers of COMPRESS.EXE's single files (dosunpack only): SZDD ("README.TX_") and KWAJ.
// Each holds one member, named after the file with its last letter restored, or by the name
// KWAJ stores.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "archive/archive_formats.h"
#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"

namespace archive::ms_compress {

// file_name is the compressed file's own name, which the member's name is made from.
void read_szdd(const archive::decoding::archive_input& file, const std::string& file_name,
               archive::member_output& output, archive::extraction_report& report);
void read_kwaj(const archive::decoding::archive_input& file, const std::string& file_name,
               archive::member_output& output, archive::extraction_report& report);

void extract_szdd(const archive::extraction_request& request, archive::member_output& output,
                  archive::extraction_report& report);
void extract_kwaj(const archive::extraction_request& request, archive::member_output& output,
                  archive::extraction_report& report);

// Their signatures at the file's start.
archive::detection detect_szdd(std::span<const std::uint8_t> head, std::uint64_t size);
archive::detection detect_kwaj(std::span<const std::uint8_t> head, std::uint64_t size);

// The member's name from the file's: its last letter put back where COMPRESS.EXE wrote '_' or
// '$' (in the case of the name's other letters); with no letter stored, a '_' that follows a
// whole three-letter extension is dropped (mscompress appends it), else the name stays.
std::string restored_name(const std::string& file_name, char missing_letter);

}  // namespace archive::ms_compress
