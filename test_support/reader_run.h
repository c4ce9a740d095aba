// One archive reader run over bytes in a temporary file, into a member_output that keeps the
// members in memory and the headers the reader described: for the table tests of the readers
// that have no tool of their own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/decoding/test_outputs.h"
#include "archive/extraction.h"
#include "archive/tests/recording_report.h"
#include "test_support/files.h"
#include "test_support/temporary_folder.h"

namespace test_support {

// A member's header as the reader described it, the strings kept.
struct described_member {
    std::string name;
    bool folder = false;
    std::uint64_t size = archive::unknown_size;
    std::uint64_t packed_size = archive::unknown_size;
    std::string method;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> dos_date_time;
    std::optional<std::uint8_t> attributes;
};

class describing_output final : public archive::member_output {
  public:
    archive::decoding::memory_output kept;
    std::vector<described_member> described;

    void describe_member(const archive::member_header& h) override {
        described.push_back({std::string(h.name), h.folder, h.size, h.packed_size,
                             std::string(h.method), h.crc, h.dos_date_time, h.attributes});
    }
    void set_member_time(std::int64_t seconds) override { kept.set_member_time(seconds); }
    void make_directory(std::string_view name) override { kept.make_directory(name); }
    bool open_member(std::string_view name, std::uint64_t size) override {
        return kept.open_member(name, size);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        return kept.write_member(bytes);
    }
    void close_member(bool good) override { kept.close_member(good); }
};

struct reader_run {
    describing_output output;
    archive::test_helpers::recording_report report;
    // Every failure, the archive's and the members', in one list.
    std::vector<std::string> failures() const {
        std::vector<std::string> all = report.archive;
        all.insert(all.end(), report.failed.begin(), report.failed.end());
        return all;
    }
};

using reader_function = void (*)(const archive::extraction_request&, archive::member_output&,
                                 archive::extraction_report&);

// Runs the reader over the bytes, written to a file named `name`.
inline void run_reader(reader_function reader, const std::string& bytes, reader_run& run,
                       bool keep_folders = true, const std::string& name = "TEST.ARC") {
    temporary_folder folder{"reader_run"};
    write_file(folder / name, bytes);
    archive::extraction_request request;
    request.source = folder / name;
    request.keep_folders = keep_folders;
    reader(request, run.output, run.report);
}

}  // namespace test_support
