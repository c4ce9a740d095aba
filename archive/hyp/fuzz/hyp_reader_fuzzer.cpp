// libFuzzer target: whole HYP archives through the reader (headers, stored and packed
// members), members over 1 MB refused.
#include "archive/fuzz/whole_archive.h"
#include "archive/hyp/hyp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    archive::fuzz_whole_archive(data, size, "hyp_reader", "hyp", 1u << 20,
                                archive::hyp::extract_hyp);
    return 0;
}
