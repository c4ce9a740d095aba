// In-process speed of the ACE decoder on the fixtures: each archive read from memory by our
// reader, every member decoded and CRC-checked, the output discarded. The rate is of decoded
// bytes (MB/s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/ace/ace_reader.h"
#include "archive/decoding/test_outputs.h"

namespace {

class counting_report final : public archive::decoding::extraction_report {
  public:
    int failures = 0;
    void member_extracted(std::string_view) override {}
    void member_failed(std::string_view, std::string_view) override { ++failures; }
    void archive_failed(std::string_view) override { ++failures; }
    void note(std::string_view) override {}
};

std::vector<std::uint8_t> whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void decode_archive(benchmark::State& state, std::vector<std::string> volumes) {
    const std::filesystem::path folder = std::filesystem::path(ZOKI_FIXTURE_DIRECTORY) / "ace";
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
        archive::ace::memory_volumes set(spans);
        archive::decoding::discarding_output output;
        counting_report report;
        archive::ace::extract_ace_volumes(set, output, report);
        if (report.failures != 0) {
            state.SkipWithError("a member failed");
            return;
        }
        decoded += output.bytes_taken;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(decoded));
}

}  // namespace

BENCHMARK_CAPTURE(decode_archive, ace10_volume_set,
                  std::vector<std::string>{"unarc.ace", "unarc.c00", "unarc.c01"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_archive, ace10_license, std::vector<std::string>{"license1.ace"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_archive, ace20_license, std::vector<std::string>{"license2.ace"})
    ->Unit(benchmark::kMillisecond);
