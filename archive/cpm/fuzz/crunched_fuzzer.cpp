// libFuzzer target: whole crunched files (LZW 1 and 2) through their reader.
#include "archive/cpm/cpm_readers.h"
#include "archive/cpm/fuzz/whole_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return archive::cpm::fuzzing::read_as_file(data, size, archive::cpm::extract_crunched);
}
