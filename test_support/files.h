// Whole host files for tests: read and written in one piece, a tree of files read back, a file
// found by its name in any case, a modification time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The whole file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
// Writes the whole file, making the folders above it.
void write_file(const std::filesystem::path& path, const std::string& contents);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& contents);

// Every entry under root: "dir/" for folders, "name" -> contents for files (file_digest of
// them), "name@" -> the link's target for symlinks.
std::map<std::string, std::string> read_tree(const std::filesystem::path& root);
// Short contents as they are, longer ones as their size and CRC-32 (so that a failed
// comparison prints a readable difference).
std::string file_digest(const std::string& contents);

// The file or folder under `folder` whose relative path matches `relative` in any case.
std::optional<std::filesystem::path> find_in_any_case(const std::filesystem::path& folder,
                                                      const std::string& relative);

// A file's modification time in seconds since 1970.
long long modification_time(const std::filesystem::path& path);

}  // namespace test_support
