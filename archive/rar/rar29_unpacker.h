// The RAR 2.9 decoder (unpack versions 29 and 36) as the reader's unpacker for those versions.
#pragma once

#include <memory>

#include "archive/rar/rar_unpacker.h"

namespace archive::rar {

std::unique_ptr<rar_unpacker> make_rar29_unpacker();

}  // namespace archive::rar
