// An in-memory member_output and extraction_report for reader tests: members land in a map only
// when closed good, and every report line is kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine/extractors/extraction.h"

namespace extractors::arj {

class memory_output final : public member_output {
  public:
    std::map<std::string, std::string> files;  // members closed good
    std::vector<std::string> directories;
    std::vector<std::string> abandoned;         // members closed bad
    std::map<std::string, std::int64_t> times;  // members given a time
    std::uint64_t most_bytes_written = 0;
    bool overran_declared_size = false;
    bool refuse_every_name = false;  // as an output refuses unsafe names (reporting them itself)

    void set_member_time(std::int64_t seconds) override { times[open_name_] = seconds; }
    void make_directory(std::string_view name) override { directories.emplace_back(name); }
    bool open_member(std::string_view name, std::uint64_t declared_size) override {
        if (refuse_every_name) return false;
        open_name_ = name;
        open_bytes_.clear();
        declared_ = declared_size;
        return true;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        if (open_bytes_.size() + bytes.size() > declared_) {
            overran_declared_size = true;
            return false;
        }
        open_bytes_.append(bytes.begin(), bytes.end());
        if (open_bytes_.size() > most_bytes_written) most_bytes_written = open_bytes_.size();
        return true;
    }
    void close_member(bool good) override {
        if (good) {
            files[open_name_] = open_bytes_;
        } else {
            abandoned.push_back(open_name_);
        }
        open_name_.clear();
    }

  private:
    std::string open_name_;
    std::string open_bytes_;
    std::uint64_t declared_ = 0;
};

class memory_report final : public extraction_report {
  public:
    std::vector<std::string> extracted;
    std::vector<std::string> failures;  // "NAME: problem" or "archive: problem"
    std::vector<std::string> notes;

    void member_extracted(std::string_view name) override { extracted.emplace_back(name); }
    void member_failed(std::string_view name, std::string_view problem) override {
        failures.push_back(std::string(name) + ": " + std::string(problem));
    }
    void archive_failed(std::string_view problem) override {
        failures.push_back("archive: " + std::string(problem));
    }
    void note(std::string_view text) override { notes.emplace_back(text); }
};

}  // namespace extractors::arj
