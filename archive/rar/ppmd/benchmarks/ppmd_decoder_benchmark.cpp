// Decoding throughput of RAR's PPMd decoder on the RAR fixtures' PPM blocks: the bytes the
// model gives per second, the model restarted in its memory for each run as a new PPM block
// does it. Fixtures missing: the benchmark says so and skips.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "archive/rar/ppmd/ppmd_h_model.h"
#include "archive/rar/ppmd/tests/ppmd_test_streams.h"

namespace {

using namespace archive::rar;

// Decodes one member's first PPM block up to its end of file or switch to LZ.
void decode_first_block(benchmark::State& state, const std::string& archive_name) {
    auto archive = std::filesystem::path(ZOKI_FIXTURE_DIRECTORY) / "rar" / archive_name;
    if (!std::filesystem::exists(archive)) {
        state.SkipWithError(("no fixture " + archive.string()).c_str());
        return;
    }
    auto members = testing::read_rar_members(archive);
    if (members.empty() || members[0].data.size() < 2 || !(members[0].data[0] & 0x80)) {
        state.SkipWithError("the first member does not start with a PPM block");
        return;
    }
    const auto& data = members[0].data;
    const int flags = data[0];
    const std::size_t memory = (std::size_t{data[1]} + 1) << 20;
    const std::size_t coded_at = (flags & 0x40) ? 3 : 2;
    const int escape = (flags & 0x40) ? data[2] : 2;
    int order = (flags & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;

    ppmd_h_decoder decoder;
    std::int64_t decoded = 0;
    for (auto _ : state) {
        testing::memory_source source(std::span<const std::uint8_t>(data).subspan(coded_at));
        if (!decoder.start_model(memory, order) || !decoder.start_range_decoder(source)) {
            state.SkipWithError("the block does not start");
            return;
        }
        for (;;) {
            int symbol = decoder.decode_symbol();
            if (symbol < 0) break;
            ++decoded;
            if (symbol == escape) {
                int command = decoder.decode_symbol();
                ++decoded;
                if (command <= 0 || command == 2) break;
            }
        }
    }
    state.SetBytesProcessed(decoded);
}

void html_member(benchmark::State& state) {
    decode_first_block(state, "la_compress_best.rar");
}
void text_before_lz(benchmark::State& state) {
    decode_first_block(state, "la_ppmd_lzss_conversion.rar");
}

BENCHMARK(html_member)->Unit(benchmark::kMicrosecond);
BENCHMARK(text_before_lz)->Unit(benchmark::kMicrosecond);

}  // namespace
