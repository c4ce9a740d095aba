// Fuzz target: the RAR 1.3-4.x reader on arbitrary bytes as a one-volume archive: it must end
// cleanly, hand no member more than its declared size, and decode members up to 1 MB.
#include <cstdlib>

#include "archive/decoding/test_outputs.h"
#include "archive/fuzz/silent_report.h"
#include "archive/rar/rar_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive;
    rar::memory_volume_set volumes({std::span<const std::uint8_t>(data, size)});
    decoding::discarding_output output;
    output.largest_member = 1 << 20;
    silent_report report;
    rar::extract_rar_archive(volumes, output, report);
    if (output.overran_declared_size) std::abort();
    return 0;
}
