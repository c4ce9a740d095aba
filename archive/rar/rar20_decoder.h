// The RAR 2.0 decoder (unpack versions 20 and 26): LZ77 with Huffman tables stored in the
// data, and the multimedia mode for sound and pictures of up to four channels.
#pragma once

#include <memory>

#include "archive/rar/rar_unpacker.h"

namespace archive::rar {

std::unique_ptr<rar_unpacker> make_rar20_unpacker();

}  // namespace archive::rar
