// The one table from the machine's error kinds to the words each part of the system shows for
// them: the programs' failure report (BASIC's messages), the interpreter's complaints (MS-DOS's)
// and the extractors' reports. Also the host's errno read as an error kind.
#pragma once

#include <string>
#include <string_view>

#include "machine/dos/dos_error.h"

namespace dos {

struct error_words {
    error_kind kind;
    std::string_view report;       // the failure report: "Path/File access error"
    std::string_view interpreter;  // the interpreter: "Access denied"
    std::string_view extractor;    // an extractor, after "<path>: "
};

// The row of a kind.
const error_words& words_of(error_kind kind);

// The interpreter's and the extractors' words for an error; a kind whose words name something
// of its own (the unwritable machine directory) shows the error's own text.
std::string interpreter_words(const dos_error& error);
std::string extractor_words(const dos_error& error);

// The kind of a host failure: no room (ENOSPC, EDQUOT, EFBIG) is disk_full, ENOENT
// file_not_found, ENOTDIR path_not_found, anything else access_denied.
error_kind kind_of_errno(int error_number);

}  // namespace dos
