// What the ARC/PAK tests share: the kit's in-memory member_output, the extractor tests' report and
// temporary folders, and helpers that build archive bytes by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/decoding/test_outputs.h"
#include "archive/extraction.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/temporary_folder.h"

namespace arc_tests {

using bytes = std::vector<std::uint8_t>;

// The kit's in-memory output: good members by name, abandoned ones listed, bytes past a
// member's declared size refused and noted in overran_declared_size.
using archive::decoding::memory_output;
using memory_report = archive::test_helpers::recording_report;
using test_support::have_program;
using test_support::temporary_folder;

// Bytes as the text the memory_output keeps a member's content in, to compare with it.
std::string as_text(const bytes& data);

bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const bytes& data);
// Runs a shell command line in `folder`, its output thrown away; true on exit code 0.
bool run_in(const std::filesystem::path& folder, const std::string& command);

// Runs a reader over archive bytes written to a temporary file.
struct extraction_result {
    memory_output output;
    memory_report report;
};
extraction_result extract_bytes(const bytes& archive, bool pak);

// Hand-made archive parts.
std::uint16_t crc16_of(const bytes& data);
bytes member_header(std::uint8_t method, const std::string& name, std::uint32_t compressed_size,
                    std::uint16_t crc, std::uint32_t original_size);
bytes arc_member(std::uint8_t method, const std::string& name, const bytes& packed,
                 const bytes& original);
bytes end_marker();

}  // namespace arc_tests
