// A fresh folder under the system's temporary folder, removed with everything in it when let go.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class temporary_folder {
  public:
    // The folder's name starts with the prefix; a folder that cannot be made throws
    // std::system_error, so that a test never works in a folder it did not get.
    explicit temporary_folder(const std::string& prefix = "zoki_test");
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace test_support
