// Why libmspack, loaded on demand, could not be used ("libmspack.so.0 cannot be loaded: ...");
// empty while it can.
#pragma once

#include <string>

namespace archive::cab {

const std::string& libmspack_problem();

}  // namespace archive::cab
