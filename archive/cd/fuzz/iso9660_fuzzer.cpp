// Fuzz target: the ISO 9660 reader (Joliet and Rock Ridge too) on arbitrary bytes as an image of
// 2,048-byte sectors: it must end cleanly and hand no member more than its declared size.
#include <cstdlib>

#include "archive/cd/iso9660.h"
#include "archive/decoding/test_outputs.h"
#include "archive/fuzz/silent_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive;
    const decoding::memory_input input({data, size});
    decoding::discarding_output output;
    output.largest_member = 1 << 20;
    silent_report report;
    cd::read_iso9660(cd::user_data(input, 0, false), output, report);
    if (output.overran_declared_size) std::abort();
    return 0;
}
