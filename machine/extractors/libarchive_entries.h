// The entry loop shared by the readers built on libarchive (ZIP, RAR): every entry is checked
// (links, special files, encryption) and its data streamed into the member_output.
#pragma once

#include <functional>
#include <string>

#include "machine/extractors/extraction.h"

struct archive;
struct archive_entry;

namespace extractors {

// Sets C.UTF-8 for this thread while alive, so that libarchive hands names out as UTF-8.
class utf8_names_locale {
  public:
    utf8_names_locale();
    ~utf8_names_locale();
    utf8_names_locale(const utf8_names_locale&) = delete;
    utf8_names_locale& operator=(const utf8_names_locale&) = delete;

  private:
    void* own_ = nullptr;
    void* previous_ = nullptr;
};

// Called for each entry before it is extracted; true when the caller took care of it.
using entry_override = std::function<bool(archive_entry*, const std::string& utf8_name)>;

// Reads every entry of an opened archive. Returns the number of entries seen.
int extract_libarchive_entries(archive* reader, member_output& output, extraction_report& report,
                               const entry_override& take_over = {});

// A libarchive error as a short text.
std::string libarchive_problem(archive* reader);

}  // namespace extractors
