// libFuzzer target for the track-by-track floppy images: any bytes are unwrapped as a TD0, an
// IMD and a CQM image, and each disk that comes out is read to the end by the FAT reader into
// an output that writes nothing.
#include <cstddef>
#include <cstdint>

#include "archive/decoding/test_outputs.h"
#include "archive/fat/disk_wrappers.h"
#include "archive/fat/fat_image.h"
#include "archive/fuzz/silent_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive;
    using namespace archive::fat;
    const std::span<const std::uint8_t> bytes(data, size);
    decoding::discarding_output output;
    silent_report report;
    for (const unwrap_result& unwrapped :
         {unwrap_td0(bytes), unwrap_imd(bytes), unwrap_cqm(bytes)}) {
        if (!unwrapped.disk) continue;
        if (!unwrapped.disk->lost_sectors.empty() &&
            unwrapped.disk->lost_sectors.size() * archive::fat::disk_sector_size <
                unwrapped.disk->bytes.size())
            __builtin_trap();  // every sector of the disk has its place in the lost map
        archive::fat::extract_fat_image(unwrapped.disk->view(), output, report);
    }
    return 0;
}
