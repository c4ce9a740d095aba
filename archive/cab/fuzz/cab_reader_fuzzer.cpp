// libFuzzer target: whole cabinets through the reader (headers, folders of every method, the
// data blocks' checksums), members of any size.
#include "archive/cab/cab_reader.h"
#include "archive/fuzz/whole_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    archive::fuzz_whole_archive(data, size, "cab_reader", "cab", ~std::uint64_t{0},
                                archive::cab::extract_cab);
    return 0;
}
