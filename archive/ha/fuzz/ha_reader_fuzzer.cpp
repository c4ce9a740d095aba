// libFuzzer target: whole HA archives through the reader (headers, CPY, ASC, HSC), members
// over 1 MB refused.
#include "archive/fuzz/whole_archive.h"
#include "archive/ha/ha_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    archive::fuzz_whole_archive(data, size, "ha_reader", "ha", 1u << 20, archive::ha::extract_ha);
    return 0;
}
