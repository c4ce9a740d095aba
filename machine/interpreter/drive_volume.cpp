// The label and serial number lines of a drive.
#include "machine/interpreter/drive_volume.h"

#include <cstdio>

namespace dos {

std::string volume_serial(const std::filesystem::path& host_folder) {
    std::uint32_t hash = 2166136261u;
    for (char character : host_folder.string()) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 16777619u;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(hash >> 16),
                  static_cast<unsigned>(hash & 0xFFFF));
    return text;
}

std::optional<std::vector<std::string>> volume_lines(const dos_machine& machine, char drive) {
    if (!machine.drive_exists(drive)) return std::nullopt;
    std::filesystem::path root;
    try {
        // The drive's root with substitutions undone, so A: over C:\DOS\X shows C:'s volume.
        resolved_path resolved = machine.resolve(std::string(1, drive) + ":\\");
        std::string true_root = resolved.true_path.substr(0, 3);
        root = machine.resolve(true_root).host_path;
    } catch (const dos_error&) {
        return std::nullopt;
    }
    return std::vector<std::string>{std::string(" Volume in drive ") + drive + " has no label",
                                    " Volume Serial Number is " + volume_serial(root)};
}

}  // namespace dos
