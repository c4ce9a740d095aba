// The error-kind table and the errno reading.
#include "machine/dos/error_words.h"

#include <array>
#include <cerrno>

namespace dos {

namespace {

// An empty interpreter or extractor entry: the error's own text is shown.
constexpr std::array<error_words, 8> table = {{
    {error_kind::file_not_found, "File not found", "File not found", "File not found"},
    {error_kind::path_not_found, "Path not found", "Path not found", "Path not found"},
    {error_kind::access_denied, "Path/File access error", "Access denied", "Access denied"},
    {error_kind::invalid_drive, "Path not found", unknown_drive_message, unknown_drive_message},
    {error_kind::invalid_parameter, "Path not found", "Invalid parameter", "Invalid parameter"},
    {error_kind::state_unwritable, "Path not found", "", ""},
    {error_kind::disk_full, "Disk full", "Insufficient disk space", "Disk full"},
    {error_kind::unusable_drive, "Path not found", "", ""},
}};

}  // namespace

const error_words& words_of(error_kind kind) {
    for (const auto& row : table) {
        if (row.kind == kind) return row;
    }
    return table[1];
}

std::string interpreter_words(const dos_error& error) {
    std::string_view words = words_of(error.kind()).interpreter;
    return words.empty() ? std::string(error.what()) : std::string(words);
}

std::string extractor_words(const dos_error& error) {
    std::string_view words = words_of(error.kind()).extractor;
    return words.empty() ? std::string(error.what()) : std::string(words);
}

error_kind kind_of_errno(int error_number) {
    switch (error_number) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return error_kind::disk_full;
        case ENOENT:
            return error_kind::file_not_found;
        case ENOTDIR:
            return error_kind::path_not_found;
        default:
            return error_kind::access_denied;
    }
}

}  // namespace dos
