// In-process speed of the old ZIP methods' decoders on the fixtures' sample archives: every
// old-method member of one archive decoded from memory into a vector, and its CRC checked once. The
// rate is of decoded bytes (MB/s); the samples are small, so each run repeats the whole archive.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive/decoding/crc.h"
#include "archive/zip/legacy/tests/legacy_samples.h"
#include "archive/zip/legacy/tests/zip_members.h"
#include "archive/zip/legacy/zip_legacy.h"

namespace {

using namespace archive;
using namespace archive::zip::legacy;
using namespace archive::zip::legacy::testing;

void decode_archive(benchmark::State& state, const char* name) {
    const auto zip = read_whole<std::vector<std::uint8_t>>(fixtures / "zip" / name);
    std::vector<zip_member> members;
    for (const zip_member& member : zip_members(zip))
        if (archive::zip::legacy::zip_legacy_method_supported(member.method))
            members.push_back(member);
    std::vector<std::uint8_t> output;
    for (const zip_member& member : members) {
        output.clear();
        if (!archive::zip::legacy::decode_zip_legacy(member.method, member.flags, member.compressed,
                                                     member.original_size, output)
                 .ok() ||
            archive::decoding::crc32_update(0, output) != member.crc) {
            state.SkipWithError("a member failed");
            return;
        }
    }
    std::uint64_t decoded = 0;
    for (auto _ : state) {
        for (const zip_member& member : members) {
            output.clear();
            archive::zip::legacy::decode_zip_legacy(member.method, member.flags, member.compressed,
                                                    member.original_size, output);
            decoded += output.size();
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(decoded));
}

BENCHMARK_CAPTURE(decode_archive, implode, "Zip.implode.zip");
BENCHMARK_CAPTURE(decode_archive, deflate64, "Zip.deflate64.zip");
BENCHMARK_CAPTURE(decode_archive, shrink, "Zip.shrink.zip");
BENCHMARK_CAPTURE(decode_archive, reduce4, "Zip.reduce4.zip");

}  // namespace
