// In-process speed of the HA decoders on the samples: the member of each sample decoded from
// memory into a discarding output, its CRC-32 checked once first. The rate is of decoded bytes
// (MB/s); the samples are small, so each run repeats the whole member.
#include <benchmark/benchmark.h>

#include "archive/decoding/test_outputs.h"
#include "archive/ha/ha_asc.h"
#include "archive/ha/ha_header.h"
#include "archive/ha/ha_hsc.h"
#include "test_support/files.h"

namespace {

using namespace archive::decoding;

void decode_sample(benchmark::State& state, const char* name) {
    const auto archive =
        test_support::read_bytes(std::filesystem::path(ZOKI_FIXTURE_DIRECTORY) / "ha" / name);
    const auto parsed = archive::ha::parse_member_header(std::span(archive).subspan(4));
    if (!parsed.ok()) {
        state.SkipWithError("the sample's first header does not parse");
        return;
    }
    const auto& h = *parsed;
    const auto data = std::span(archive).subspan(4 + h.size, h.packed_size);
    const auto decode = [&](member_output& sink) {
        byte_source source(data);
        bounded_output out(sink, h.original_size, archive::ha::asc_window, checksum::crc32);
        const auto result = h.method == archive::ha::method_asc
                                ? archive::ha::decode_asc(source, out)
                                : archive::ha::decode_hsc(source, out);
        return result.ok() && out.reached() && out.checksum_value() == h.crc;
    };
    discarding_output sink;
    sink.open_member("m", h.original_size);
    if (!decode(sink)) {
        state.SkipWithError("the sample does not decode");
        return;
    }
    for (auto _ : state) {
        discarding_output each;
        each.open_member("m", h.original_size);
        benchmark::DoNotOptimize(decode(each));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * h.original_size));
}

BENCHMARK_CAPTURE(decode_sample, asc, "asc.ha");
BENCHMARK_CAPTURE(decode_sample, hsc, "hsc.ha");

}  // namespace
