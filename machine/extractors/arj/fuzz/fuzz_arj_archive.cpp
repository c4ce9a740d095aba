// Fuzz target: the whole ARJ reader over one volume of arbitrary bytes, following volumes and
// going on past damage, must end cleanly and never write past a member's declared size.
#include "arj_volumes.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace extractors::arj;
    memory_volume_source volumes({std::vector<std::uint8_t>(data, data + size)});
    extractors::extraction_request request;
    request.follow_volumes = true;
    request.continue_past_damage = true;
    discarding_output output;
    silent_report report;
    read_arj_archive(volumes, request, output, report);
    return 0;
}
