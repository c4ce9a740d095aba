// The host side of the DOS file services the programs call (MKDIR, KILL, NAME, OPEN, PRINT#,
// INPUT#, CLOSE in BASIC's terms): files and folders over DOS paths resolved through the machine,
// each failure a dos_error of its kind (error_words.h gives each context its words). The
// platform keeps the file numbers and the reading of items and lines.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/dos/dos_machine.h"

namespace dos {

// Refused with access_denied for a device or an existing entry; the host's answer otherwise
// (a missing folder on the way is path_not_found).
void make_directory(const dos_machine& machine, std::string_view path);
// file_not_found when the path names no file (a folder or a device neither).
void delete_file(const dos_machine& machine, std::string_view path);
// file_not_found when from names no file; access_denied when to names something already.
void rename_file(const dos_machine& machine, std::string_view from, std::string_view to);
// True when the path names an existing file; never throws.
bool file_exists(const dos_machine& machine, std::string_view path);

// One open file: a host descriptor, or a device (NUL reads empty and takes everything; CON for
// output is the caller's screen). Input is read ahead through a small buffer.
class dos_file {
  public:
    // file_not_found for a missing file, access_denied for a folder or a device other than NUL
    // and CON, the host's answer when it refuses.
    static dos_file open_for_input(const dos_machine& machine, std::string_view path);
    // Created or emptied; access_denied for a folder, the host's answer when it refuses.
    static dos_file open_for_output(const dos_machine& machine, std::string_view path);

    dos_file(dos_file&& other) noexcept;
    dos_file& operator=(dos_file&& other) noexcept;
    dos_file(const dos_file&) = delete;
    dos_file& operator=(const dos_file&) = delete;
    ~dos_file();  // closes without a check

    // Output that goes to the console: the caller shows it.
    bool is_console() const { return console_; }

    // The next byte without taking it; nullopt at the end of the file or at a Ctrl-Z.
    std::optional<char> peek();
    // Takes the byte peek showed.
    void take() { ++position_; }

    // All of the bytes, or dos_error (disk_full when the host takes none).
    void write(std::span<const std::byte> bytes);
    // Closes; for output a failure the host reports at the close is thrown.
    void close();

  private:
    dos_file() = default;

    int descriptor_ = -1;  // -1 for a device
    bool output_ = false;
    bool console_ = false;
    std::string buffer_;  // input read ahead, from position_ on
    std::size_t position_ = 0;
    bool at_end_ = false;
};

}  // namespace dos
