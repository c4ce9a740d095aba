// The RAR 1.5 decoder (unpack version 15): adaptive LZ77 over a 64 KB window.
#pragma once

#include <memory>

#include "archive/rar/rar_unpacker.h"

namespace archive::rar {

std::unique_ptr<rar_unpacker> make_rar15_unpacker();

}  // namespace archive::rar
