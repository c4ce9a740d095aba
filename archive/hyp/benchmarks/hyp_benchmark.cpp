// In-process speed of the Hyper decoder on the licence sample: its member decoded from memory
// into a discarding output. The rate is of decoded bytes (MB/s); the sample is small, so each
// run repeats the whole member.
#include <benchmark/benchmark.h>

#include "archive/decoding/test_outputs.h"
#include "archive/hyp/hyp_decoder.h"
#include "test_support/files.h"

namespace {

using namespace archive::decoding;

void decode_licence(benchmark::State& state) {
    const auto archive = test_support::read_bytes(std::filesystem::path(ZOKI_FIXTURE_DIRECTORY) /
                                                  "hyp" / "license.hyp");
    if (archive.size() < 22) {
        state.SkipWithError("no sample");
        return;
    }
    const auto field = [&](std::size_t at) {
        return std::uint32_t{archive[at]} | std::uint32_t{archive[at + 1]} << 8 |
               std::uint32_t{archive[at + 2]} << 16 | std::uint32_t{archive[at + 3]} << 24;
    };
    const std::uint32_t packed = field(4), original = field(8);
    const auto data = std::span(archive).subspan(22 + archive[21], packed);
    const auto decode = [&](archive::decoding::member_output& sink) {
        byte_source source(data);
        bounded_output out(sink, original);
        return archive::hyp::decode_hyper(archive[3], source, out).ok() && out.reached();
    };
    discarding_output sink;
    sink.open_member("m", original);
    if (!decode(sink)) {
        state.SkipWithError("the sample does not decode");
        return;
    }
    for (auto _ : state) {
        discarding_output each;
        each.open_member("m", original);
        benchmark::DoNotOptimize(decode(each));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original));
}

BENCHMARK(decode_licence);

}  // namespace
