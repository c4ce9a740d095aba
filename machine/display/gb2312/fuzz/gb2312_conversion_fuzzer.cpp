// Any bytes converted either way: the conversion stops inside the input, and text that converted
// completely to GB2312 converts back to the same UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "machine/display/gb2312/gb2312_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto to_utf8 = machine::utf8_from_gb2312(bytes);
    if (!to_utf8.complete && to_utf8.failed_at >= size) std::abort();
    const auto to_gb2312 = machine::gb2312_from_utf8(bytes);
    if (!to_gb2312.complete && to_gb2312.failed_at >= size) std::abort();
    if (to_gb2312.complete) {
        const auto back = machine::utf8_from_gb2312(to_gb2312.text);
        if (!back.complete || back.text != bytes) std::abort();
    }
    if (size >= 2) {
        machine::code_point_of_gb2312_pair(data[0], data[1]);
    }
    return 0;
}
