// The failures of the DOS machine's services, each one of DOS's error classes; callers turn them
// into the message of their own context through the one table of error_words.h.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dos {

enum class error_kind {
    file_not_found,     // the last name of a path does not exist
    path_not_found,     // a directory on the way is missing, or the name is not a DOS name
    access_denied,      // the host refused, or the path would leave its drive
    invalid_drive,      // the drive letter names no drive
    invalid_parameter,  // a substitution that DOS refuses (drive in use, not substituted, ...)
    state_unwritable,   // the machine directory cannot take the machine's state
    disk_full,          // the host's disk (or quota) has no room left
    unusable_drive,     // a drive's host folder the machine refuses (its name holds a control
                        // character); the error's text names it
};

// The words for an unknown drive letter, shown by the interpreter and the extractors.
inline constexpr std::string_view unknown_drive_message = "Invalid drive specification";

class dos_error : public std::runtime_error {
  public:
    dos_error(error_kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    error_kind kind() const { return kind_; }

  private:
    error_kind kind_;
};

}  // namespace dos
