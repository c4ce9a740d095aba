// An extraction_report that keeps what it is told, for tests of outputs and readers.
#pragma once

#include <string>
#include <vector>

#include "archive/extraction.h"

namespace archive::test_helpers {

class recording_report final : public extraction_report {
  public:
    void member_extracted(std::string_view name) override { extracted.emplace_back(name); }
    void member_failed(std::string_view name, std::string_view problem) override {
        failed.push_back(std::string(name) + ": " + std::string(problem));
    }
    void archive_failed(std::string_view problem) override { archive.emplace_back(problem); }
    void note(std::string_view text) override { notes.emplace_back(text); }

    std::vector<std::string> extracted, failed, archive, notes;
};

}  // namespace archive::test_helpers
