// DOS paths to host paths. Until the machine's drive model is linked, a path is taken as a
// host path with backslashes as separators.
#include "dos_paths.h"

namespace extractors {

std::filesystem::path host_path_of(const std::string& dos_path, std::string& problem) {
    std::string host = dos_path;
    for (char& ch : host)
        if (ch == '\\') ch = '/';
    if (host.empty()) problem = "empty path";
    return host;
}

}  // namespace extractors
