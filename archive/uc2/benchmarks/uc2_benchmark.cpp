// Decoding speed on the UC2 fixtures: each whole archive read (directory, dictionary, masters,
// members; for the protected one first every sector checked) into an output that discards the
// bytes, in memory. tree.uc2 is the largest.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "archive/decoding/test_outputs.h"
#include "archive/fuzz/silent_report.h"
#include "archive/uc2/uc2_reader.h"

namespace {

std::vector<std::uint8_t> fixture(const char* name) {
    std::ifstream in(std::string(ZOKI_FIXTURE_DIRECTORY) + "/uc2/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void unpack(benchmark::State& state, const char* name) {
    const auto archive = fixture(name);
    const archive::decoding::memory_input input(archive);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        archive::decoding::discarding_output output;
        archive::silent_report report;
        archive::uc2::extract_uc2_from(input, {}, output, report);
        bytes += output.bytes_taken;
        benchmark::DoNotOptimize(output.bytes_taken);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void uc2_fast(benchmark::State& state) {
    unpack(state, "fast.uc2");
}
void uc2_super_tight(benchmark::State& state) {
    unpack(state, "stight.uc2");
}
void uc2_tree(benchmark::State& state) {
    unpack(state, "tree.uc2");
}
void uc2_protected_tree(benchmark::State& state) {
    unpack(state, "protected.uc2");
}

}  // namespace

BENCHMARK(uc2_fast);
BENCHMARK(uc2_super_tight);
BENCHMARK(uc2_tree);
BENCHMARK(uc2_protected_tree);
