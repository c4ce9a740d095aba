// The temporary folder: mkdtemp, its result checked, and removal of the folder and of the DOS
// machine directory the tool runs keep beside it.
#include "test_support/temporary_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace test_support {

temporary_folder::temporary_folder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

temporary_folder::~temporary_folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    // The DOS machine directory run_tool and run_dos_line give the programs beside the folder.
    std::filesystem::remove_all(path_.string() + ".machine", error);
}

}  // namespace test_support
