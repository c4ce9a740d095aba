// The in-memory member_output of the decoding kit and an extraction_report for reader tests:
// members land in a map only when closed good, and every report line is kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/decoding/test_outputs.h"
#include "archive/extraction.h"

namespace archive::arj {

using decoding::memory_output;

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

}  // namespace archive::arj
