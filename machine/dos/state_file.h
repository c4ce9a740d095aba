// Small text files of machine state: replaced whole and atomically (a temporary file in the same
// folder renamed over the old one), and an advisory lock file that serialises read-modify-write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The file's bytes, or nullopt when it does not exist.
std::optional<std::string> read_state_file(const std::filesystem::path& file);
// Throws dos_error(state_unwritable, the host's reason) when the folder cannot take it.
// durable: flushed to the disk before it replaces the old file (the substitution table, which
// outlives the programs); a session, which lives only as long as its programs, is not.
void write_state_file(const std::filesystem::path& file, const std::string& contents,
                      bool durable = true);

// A field of a line of such a file: '%', the control characters and DEL written as "%HH", so
// that no name or value ends its line or starts another field; and read back.
std::string escaped_field(std::string_view text);
std::string unescaped_field(std::string_view field);

// Holds an flock on a lock file for its lifetime (created when missing).
class state_lock {
  public:
    state_lock(const std::filesystem::path& lock_file, bool exclusive);
    ~state_lock();
    state_lock(const state_lock&) = delete;
    state_lock& operator=(const state_lock&) = delete;

  private:
    int descriptor_ = -1;
};

}  // namespace dos
