// Whole UC2 archives, hostile: the header, the central directory and every member decoded into
// an output that discards them, members larger than a few megabytes refused.
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/decoding/test_outputs.h"
#include "archive/fuzz/silent_report.h"
#include "archive/uc2/uc2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const archive::decoding::memory_input input(bytes);
    archive::decoding::discarding_output output;
    output.largest_member = std::size_t{4} << 20;
    archive::silent_report report;
    archive::uc2::extract_uc2_from(input, {}, output, report);
    if (output.overran_declared_size) __builtin_trap();
    return 0;
}
