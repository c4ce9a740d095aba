// The entry loop shared by the readers built on libarchive (ZIP, RAR): every entry is checked
// (links, special files, encryption) and its data streamed into the member_output.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "archive/extraction.h"
#include "archive/libarchive_api.h"
#include "archive/member_check.h"

namespace archive {

using libarchive_api::archive_entry;
using libarchive_api::la_archive;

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
// Called for each entry the caller did not take over, right after its header: our own check
// of its bytes (null: libarchive's checks alone).
using entry_check_source =
    std::function<std::unique_ptr<member_check>(archive_entry*, const std::string& utf8_name)>;

// Called for each entry the caller did not take over, to add to its header what the format
// stores beyond its name, kind and size (null: those alone).
using entry_header_source = std::function<void(archive_entry*, member_header&)>;

// What the entry loop reports when libarchive cannot go on past an entry.
inline constexpr std::string_view stopped_reading_problem = "damaged archive: extraction stopped";

// Reads every entry of an opened archive. Returns the number of entries seen.
int extract_libarchive_entries(la_archive* reader, member_output& output, extraction_report& report,
                               const entry_override& take_over = {},
                               const entry_check_source& check_for = {},
                               const entry_header_source& header_for = {});

// What became of one entry: done (written, refused or failed on its own), or libarchive
// cannot go on past it.
enum class entry_outcome { done, reader_stopped };

// The entry whose header was just read, under this name: links, special files and encrypted
// entries refused, folders made, files written; a file is good only when libarchive reads it
// without error and `check` (when given) accepts its bytes.
entry_outcome extract_libarchive_entry(la_archive* reader, archive_entry* entry,
                                       const std::string& name, member_output& output,
                                       extraction_report& report, member_check* check);

// A libarchive error as a short text.
std::string libarchive_problem(la_archive* reader);

}  // namespace archive
