// The entry point every fuzz target defines (libFuzzer's), declared for the seed replay: its
// main calls it, and each target's source is compiled with this header included first, so that
// its definition has the declaration the warnings ask for.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
