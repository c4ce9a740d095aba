#!/usr/bin/env bash
# Times dosunpack (release build) on one large SZDD file and on KWAJ files of the same data
# against the programs that read them, side by side with hyperfine, and gives each one's peak
# resident memory: SZDD by mscompress against 7-Zip and libmspack (through the tests'
# mspack_expand, compiled here; msexpand, mscompress's own reader, takes some 20 s a run on this
# file, a byte at a time, and is timed once); KWAJ, which nothing on Debian
# writes, by this script: method 2 (SZDD's stream with its window positions moved to KWAJ's
# start) and method 4 (MSZIP: Python's zlib, 32 KiB blocks, each with the last 32 KiB as its
# dictionary), against libmspack. Prints the core count, the load average before and after,
# and each command's minimum, median and maximum.
# Usage: archive/ms_compress/benchmarks/ms_compress_benchmark.sh [build folder, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(realpath -m "${1:-$root/build/release}")
if [[ ! -x $build/bin/dosunpack ]]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$build" -j8 --target dosunpack
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
g++ -O2 -o mspack_expand "$root/archive/ms_compress/tests/mspack_expand.cpp" -lmspack
{
    seq -f "line %g of the compressed file, with some words to repeat" 1 300000
    head -c 3000000 /dev/urandom
    seq 1000000 1800000
    cat /usr/share/common-licenses/GPL-3
} >BIG.DAT
mscompress BIG.DAT
python3 - <<'PYTHON'
import struct, zlib
data = open("BIG.DAT", "rb").read()
szdd = open("BIG.DAT_", "rb").read()[14:]
def kwaj(method, payload):
    fields = struct.pack("<I", len(data)) + b"BIG\0DAT\0"
    return b"KWAJ\x88\xf0\x27\xd1" + struct.pack("<HHH", method, 14 + len(fields), 0x19) + fields + payload
# SZDD's window starts at 4096 - 16, KWAJ's method 2 at 4096 - 18: every match position moves.
moved, at = bytearray(), 0
while at < len(szdd):
    flags = szdd[at]; moved.append(flags); at += 1
    for bit in range(8):
        if at >= len(szdd): break
        if flags >> bit & 1:
            moved.append(szdd[at]); at += 1
        else:
            low, high = szdd[at], szdd[at + 1]; at += 2
            position = ((low | (high & 0xF0) << 4) - 2) % 4096
            moved += bytes([position & 0xFF, (position >> 4 & 0xF0) | (high & 0x0F)])
open("LZSS.KWJ", "wb").write(kwaj(2, bytes(moved)))
blocks = bytearray()
for start in range(0, len(data), 32768):
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15, zdict=data[max(0, start - 32768):start] or None) \
        if start else zlib.compressobj(6, zlib.DEFLATED, -15)
    packed = compressor.compress(data[start:start + 32768]) + compressor.flush()
    blocks += struct.pack("<H", len(packed) + 2) + b"CK" + packed
open("MSZIP.KWJ", "wb").write(kwaj(4, bytes(blocks) + b"\0\0"))
PYTHON
ls -l BIG.DAT BIG.DAT_ LZSS.KWJ MSZIP.KWJ
for file in BIG.DAT_ LZSS.KWJ MSZIP.KWJ; do
    kind=$([[ $file == *.KWJ ]] && echo kwaj || echo szdd)
    ./mspack_expand "$kind" "$file" check.out && cmp check.out BIG.DAT
    echo "peak resident memory, $file (KB):"
    rm -rf out && mkdir out
    /usr/bin/time -f "  %M  dosunpack" "$build/bin/dosunpack" --jobs 1 "$file" -o out 2>"$work/time" >/dev/null
    tail -1 "$work/time"
    /usr/bin/time -f "  %M  libmspack" ./mspack_expand "$kind" "$file" out/x 2>"$work/time"
    tail -1 "$work/time"
    peers=(-n libmspack "'$work/mspack_expand' $kind '$work/$file' '$work/out/x'")
    if [[ $kind == szdd ]]; then
        /usr/bin/time -f "  %M KB, %e s  msexpand" sh -c "msexpand <$file >out/y" 2>"$work/time"
        tail -1 "$work/time"
        /usr/bin/time -f "  %M  7z" 7z x -y -oout "$file" >/dev/null 2>"$work/time"
        tail -1 "$work/time"
        peers+=(-n 7z "7z x -y -o'$work/out' '$work/$file' >/dev/null")
    fi
    echo "before: $("$root/scripts/benchmark_table.py" --conditions)"
    hyperfine --warmup 1 --runs 10 --export-json "$work/$file.json" \
        --prepare "rm -rf '$work/out' && mkdir '$work/out'" \
        -n dosunpack "'$build/bin/dosunpack' --jobs 1 '$work/$file' -o '$work/out'" "${peers[@]}"
    echo "after: $("$root/scripts/benchmark_table.py" --conditions)"
    "$root/scripts/benchmark_table.py" --title "$file" "$work/$file.json"
done
