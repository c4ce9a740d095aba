// libFuzzer target: whole SQZ archives through the reader (blocks, stored and methods 1-4),
// members over 1 MB refused.
#include "archive/fuzz/whole_archive.h"
#include "archive/sqz/sqz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    archive::fuzz_whole_archive(data, size, "sqz_reader", "sqz", 1u << 20,
                                archive::sqz::extract_sqz);
    return 0;
}
