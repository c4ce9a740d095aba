// In-process speed of the RAR decoders on the fixtures' members: each archive read from memory
// by our reader, every member decoded and CRC-checked, the output discarded. The rate is of
// decoded bytes (MB/s). The fixtures are small, so each run repeats the whole archive.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/decoding/test_outputs.h"
#include "archive/rar/rar_archive.h"
#include "archive/rar/rar_volumes.h"

namespace {

using namespace archive;

class silent_report final : public extraction_report {
  public:
    int failures = 0;
    void member_extracted(std::string_view) override {}
    // Links are refused by design; anything else is a failure.
    void member_failed(std::string_view, std::string_view problem) override {
        if (problem != "symbolic link not created") ++failures;
    }
    void archive_failed(std::string_view) override { ++failures; }
    void note(std::string_view) override {}
};

std::vector<std::uint8_t> whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void decode_archive(benchmark::State& state, std::vector<std::string> volumes) {
    const std::filesystem::path folder = std::filesystem::path(ZOKI_FIXTURE_DIRECTORY) / "rar";
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const auto& name : volumes) {
        if (!std::filesystem::exists(folder / name)) {
            state.SkipWithError("fixture missing");
            return;
        }
        bytes.push_back(whole_file(folder / name));
    }
    std::uint64_t decoded = 0;
    for (auto _ : state) {
        std::vector<std::span<const std::uint8_t>> spans(bytes.begin(), bytes.end());
        rar::memory_volume_set set(spans);
        decoding::discarding_output output;
        silent_report report;
        rar::extract_rar_archive(set, output, report);
        if (report.failures != 0) {
            state.SkipWithError("a member failed");
            return;
        }
        decoded += output.bytes_taken;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(decoded));
}

// RAR 2.9: LZ with filters (E8, audio), PPM blocks, solid sets, volumes.
BENCHMARK_CAPTURE(decode_archive, rar29_audio_filter, {"Rar.Audio_program.rar"});
BENCHMARK_CAPTURE(decode_archive, rar29_e8_filter, {"la_filter.rar"});
BENCHMARK_CAPTURE(decode_archive, rar29_ppmd_and_lz, {"la_ppmd_lzss_conversion.rar"});
BENCHMARK_CAPTURE(decode_archive, rar29_ppmd_best, {"la_compress_best.rar"});
BENCHMARK_CAPTURE(decode_archive, rar29_lz_blocks, {"la_multi_lzss_blocks.rar"});
BENCHMARK_CAPTURE(decode_archive, rar29_solid, {"Rar.solid.rar"});
BENCHMARK_CAPTURE(decode_archive, rar29_plain, {"Rar4.rar"});
BENCHMARK_CAPTURE(decode_archive, rar29_volumes,
                  {"Rar4.multi.part01.rar", "Rar4.multi.part02.rar", "Rar4.multi.part03.rar",
                   "Rar4.multi.part04.rar", "Rar4.multi.part05.rar", "Rar4.multi.part06.rar",
                   "Rar4.multi.part07.rar"});
// RAR 1.5 and 2.0 on the same kind of content.
BENCHMARK_CAPTURE(decode_archive, rar15, {"Rar15.rar"});
BENCHMARK_CAPTURE(decode_archive, rar20, {"Rar2.rar"});

}  // namespace
