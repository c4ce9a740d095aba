// The extraction_report of the fuzz targets: every line is dropped, only crashes and traps count.
#pragma once

#include "archive/extraction.h"

namespace archive {

class silent_report final : public extraction_report {
  public:
    void member_extracted(std::string_view) override {}
    void member_failed(std::string_view, std::string_view) override {}
    void archive_failed(std::string_view) override {}
    void note(std::string_view) override {}
};

}  // namespace archive
