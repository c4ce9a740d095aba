// libFuzzer target: whole squeezed files (SQ, SQ2) through their reader.
#include "archive/cpm/cpm_readers.h"
#include "archive/cpm/fuzz/whole_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return archive::cpm::fuzzing::read_as_file(data, size, archive::cpm::extract_squeezed);
}
