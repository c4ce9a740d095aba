// Fuzz target: the ACE reader on arbitrary bytes as a one-volume archive: it must end cleanly,
// hand no member more than its declared size, and decode members up to 1 MB.
#include <cstdlib>

#include "archive/ace/ace_reader.h"
#include "archive/decoding/test_outputs.h"
#include "archive/fuzz/silent_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    archive::ace::memory_volumes volumes({std::span<const std::uint8_t>(data, size)});
    archive::decoding::discarding_output output;
    output.largest_member = 1 << 20;
    archive::silent_report report;
    archive::ace::extract_ace_volumes(volumes, output, report);
    if (output.overran_declared_size) std::abort();
    return 0;
}
