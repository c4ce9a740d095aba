// Any bytes as a whole file for the format checks: they never read outside the file (the bytes
// are copied into a block of exactly their size, so a read past the end is caught), always come
// to one verdict, the same each time, and name it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "host_tools/dosunpack/format_detection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto copy = std::make_unique<std::uint8_t[]>(size);
    std::copy(data, data + size, copy.get());
    const std::span<const std::uint8_t> file(copy.get(), size);
    const dosunpack::detected_format verdict = dosunpack::detect_format(file);
    const dosunpack::detected_format again = dosunpack::detect_format(file);
    if (again.format != verdict.format || again.later_volume != verdict.later_volume) std::abort();
    if (dosunpack::format_name(verdict).empty()) std::abort();
    return 0;
}
