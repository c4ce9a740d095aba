// In-process speed of the Squeeze It decoder on the samples: the member of each sample decoded
// from memory into a discarding output, its CRC-32 checked once first. The rate is of decoded
// bytes (MB/s); the samples are small, so each run repeats the whole member.
#include <benchmark/benchmark.h>

#include "archive/decoding/test_outputs.h"
#include "archive/sqz/sqz_decoder.h"
#include "archive/sqz/sqz_header.h"
#include "test_support/files.h"

namespace {

using namespace archive::decoding;

void decode_sample(benchmark::State& state, const char* name) {
    const auto archive =
        test_support::read_bytes(std::filesystem::path(ZOKI_FIXTURE_DIRECTORY) / "sqz" / name);
    const auto parsed = archive::sqz::parse_member_header(
        std::span(archive).subspan(archive::sqz::archive_header_size));
    if (!parsed.ok()) {
        state.SkipWithError("the sample's first header does not parse");
        return;
    }
    const auto& h = *parsed;
    const auto data =
        std::span(archive).subspan(archive::sqz::archive_header_size + h.size, h.packed_size);
    const auto decode = [&](archive::decoding::member_output& sink) {
        byte_source source(data);
        bounded_output out(sink, h.original_size, archive::sqz::window_size, checksum::crc32);
        const auto result = archive::sqz::decode_squeezed(h.method, source, out);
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

BENCHMARK_CAPTURE(decode_sample, method1, "license_m1.sqz");
BENCHMARK_CAPTURE(decode_sample, method2, "license_m2.sqz");
BENCHMARK_CAPTURE(decode_sample, method3, "license_m3.sqz");
BENCHMARK_CAPTURE(decode_sample, method4, "license_m4.sqz");

}  // namespace
