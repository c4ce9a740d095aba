// The DOS attributes the host has no room for: hidden, system and archive, kept by the machine
// per host file in the machine directory's "attributes" table. Read-only is the host file's
// own write permission and is not kept here. A file the table does not name has the archive
// attribute (every host file counts as changed since its last backup) and neither of the
// others; a folder has none. An entry goes with its host path: a file renamed or moved by the
// host or by the machine takes the defaults again.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace dos {

struct kept_attributes {
    bool hidden = false;
    bool system = false;
    bool archive = true;
};

class attribute_table {
  public:
    // The table as it stands (empty when there is none or it cannot be read).
    static attribute_table read(const std::filesystem::path& machine_directory);
    kept_attributes of(const std::filesystem::path& host_path, bool is_directory) const;

  private:
    std::map<std::string, std::string> flags_;  // host path: letters of H, S, A set
    friend void change_attributes(const std::filesystem::path&, const std::filesystem::path&,
                                  const kept_attributes&);
};

// Records the file's attributes under the table's lock; dos_error(state_unwritable, naming the
// machine directory) when it cannot be written.
void change_attributes(const std::filesystem::path& machine_directory,
                       const std::filesystem::path& host_path, const kept_attributes& attributes);

}  // namespace dos
