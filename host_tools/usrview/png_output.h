// Writing a picture's pixels as a PNG file in the VGA palette (libpng).
#pragma once

#include <string>

#include "picture/format/picture_file.h"

namespace usrview {

// Each pixel of the picture as scale x scale pixels (nearest neighbour). Empty on success, else
// libpng's reason.
std::string write_png(const picture_contents& picture, const std::string& path, int scale = 1);

}  // namespace usrview
