// Fuzz target: the whole ARJ reader over arbitrary bytes, following volumes and going on past
// damage, must end cleanly and never write past a member's declared size. When the input starts
// with "VV" and a 16-bit offset, it is cut there into two volumes.
#include <algorithm>

#include "archive/arj/arj_volumes.h"
#include "archive/arj/fuzz/arj_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive::arj;
    std::vector<std::vector<std::uint8_t>> parts;
    if (size >= 4 && data[0] == 'V' && data[1] == 'V') {
        const std::size_t cut = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
        parts.emplace_back(data + 4, data + 4 + cut);
        parts.emplace_back(data + 4 + cut, data + size);
    } else {
        parts.emplace_back(data, data + size);
    }
    memory_volume_source volumes(std::move(parts));
    archive::extraction_request request;
    request.follow_volumes = true;
    request.continue_past_damage = true;
    fuzz_output output;
    silent_report report;
    read_arj_archive(volumes, request, output, report);
    return 0;
}
