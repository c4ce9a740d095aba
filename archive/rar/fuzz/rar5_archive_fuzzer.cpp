// Fuzz target: the RAR 5 reader on arbitrary bytes as a one-volume archive: it must end
// cleanly, hand no member more than its declared size, and decode members up to 1 MB.
#include <cstdlib>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/test_outputs.h"
#include "archive/fuzz/silent_report.h"
#include "archive/rar/rar5_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive;
    const decoding::memory_input input(std::span<const std::uint8_t>(data, size));
    decoding::discarding_output output;
    output.largest_member = 1 << 20;
    silent_report report;
    rar::extract_rar5_archive({&input}, {"FUZZ.RAR"}, output, report);
    if (output.overran_declared_size) std::abort();
    return 0;
}
