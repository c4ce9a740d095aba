// DOSSCREEN: a pipe named by its device and inode, which stay the same for every descriptor of it
// however often it is handed down.
#include "machine/dos/dos_screen.h"

#include <sys/stat.h>

#include <cstdlib>

namespace dos {

std::string dos_screen_value(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode)) return {};
    return std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(status.st_ino));
}

bool is_dos_screen(int descriptor) {
    const char* setting = std::getenv(dos_screen_variable);
    if (setting == nullptr || *setting == '\0') return false;
    const std::string value = dos_screen_value(descriptor);
    return !value.empty() && value == setting;
}

}  // namespace dos
