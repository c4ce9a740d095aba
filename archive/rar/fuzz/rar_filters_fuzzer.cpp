// Fuzz target: RAR 2.9 filter definitions and the six standard filters on arbitrary bytes. A
// definition is parsed from the front of the input; every filter then runs over the rest with
// registers taken from the input, and must stay inside the machine's memory.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/rar/rar_filter_definition.h"
#include "archive/rar/rar_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace archive::rar;
    if (size < 16) return 0;
    rar_filter_set filters;
    const std::size_t body = std::min<std::size_t>(data[1], size - 16);
    filters.define(data[0], std::span<const std::uint8_t>(data + 16, body), data[2]);
    filters.define(data[3], std::span<const std::uint8_t>(data + 16, body), 1000);

    filter_registers registers{};
    std::memcpy(registers.data(), data + 4, 12);  // r0, r1, r2
    registers[4] = (registers[2] & 0x7FFFF);      // block lengths up to twice the memory
    std::vector<std::uint8_t> memory(filter_memory_size);
    std::copy(data + 16, data + size, memory.begin());
    for (const auto filter :
         {standard_filter::e8, standard_filter::e8e9, standard_filter::itanium,
          standard_filter::delta, standard_filter::rgb, standard_filter::audio}) {
        const auto result = run_filter(filter, memory, registers, registers[1]);
        if (result && std::uint64_t{result->offset} + result->length > memory.size()) std::abort();
    }
    for (const auto& pending : filters.pending())
        if (pending.length > rar_filter_set::max_block_length) std::abort();
    return 0;
}
