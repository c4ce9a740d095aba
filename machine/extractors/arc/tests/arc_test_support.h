// What the ARC/PAK tests share: an in-memory member_output and report, temporary folders,
// and helpers that build archive bytes by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "extraction.h"

namespace arc_tests {

using bytes = std::vector<std::uint8_t>;

// Keeps good members by name; an abandoned member leaves nothing behind, as the real output.
class memory_output : public extractors::member_output {
  public:
    void make_directory(std::string_view name) override { folders.emplace_back(name); }
    bool open_member(std::string_view name, std::uint64_t declared) override;
    bool write_member(std::span<const std::uint8_t> data) override;
    void close_member(bool good) override;

    std::map<std::string, bytes> files;
    std::vector<std::string> folders;
    std::uint64_t most_bytes_written_past_declared = 0;  // stays 0 when the bound holds
    bool refuse_writes = false;

  private:
    std::string current_;
    std::uint64_t declared_ = 0;
    bytes data_;
    bool open_ = false;
};

class memory_report : public extractors::extraction_report {
  public:
    void member_extracted(std::string_view name) override { extracted.emplace_back(name); }
    void member_failed(std::string_view name, std::string_view problem) override {
        failed.emplace_back(std::string(name) + ": " + std::string(problem));
    }
    void archive_failed(std::string_view problem) override { archive.emplace_back(problem); }
    void note(std::string_view text) override { notes.emplace_back(text); }

    std::vector<std::string> extracted, failed, archive, notes;
};

// A fresh folder under the system's temporary folder, removed with the object.
class temporary_folder {
  public:
    temporary_folder();
    ~temporary_folder();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const bytes& data);
bool program_available(const std::string& name);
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
