#!/usr/bin/env bash
# Times dosunpack (release build) against unar, the one other reader of these formats here,
# side by side with hyperfine: an LBR library of 7 MB (the format's sector numbers stop at 8 MB) written by a small writer below
# (NULU's layout, each member's CRC), and the largest squeezed and crunched samples of the
# fixtures (no writer of them exists here). Prints the core count, the load average before and
# after, each command's minimum, median and maximum, and each one's peak resident memory.
# Usage: archive/cpm/benchmarks/cpm_benchmark.sh [build folder, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(realpath -m "${1:-$root/build/release}")
if [[ ! -x $build/bin/dosunpack ]]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$build" -j8 --target dosunpack
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/BIG.LBR" <<'PYTHON'
import random, sys
import binascii
def crc16_ccitt(data):  # XMODEM's CRC-16: polynomial 0x1021, from 0
    return binascii.crc_hqx(data, 0)
random.seed(7)
members = []
for i in range(20):  # a library's sectors are counted in 16 bits: at most 8 MB
    size = 300000 + i * 5000
    if i % 3 == 0:
        data = bytes(random.getrandbits(8) for _ in range(size // 8)) * 8
    else:
        data = b"".join(b"line %d of member %d\r\n" % (n, i) for n in range(size // 24))
    members.append(("F%05d.DAT" % i, data))
sectors_of_directory = (1 + len(members) + 3) // 4
directory = bytearray(sectors_of_directory * 128)
directory[1:12] = b" " * 11
directory[14:16] = sectors_of_directory.to_bytes(2, "little")
body = bytearray()
for n, (name, data) in enumerate(members):
    at = 32 * (n + 1)
    stem, ext = name.split(".")
    directory[at + 1:at + 12] = (stem.ljust(8) + ext.ljust(3)).encode()
    sectors = (len(data) + 127) // 128
    directory[at + 12:at + 14] = (sectors_of_directory + len(body) // 128).to_bytes(2, "little")
    directory[at + 14:at + 16] = sectors.to_bytes(2, "little")
    directory[at + 16:at + 18] = crc16_ccitt(data).to_bytes(2, "little")
    directory[at + 26] = sectors * 128 - len(data)
    body += data + b"\x1a" * (sectors * 128 - len(data))
for at in range(32 * (len(members) + 1), len(directory), 32):
    directory[at] = 0xFF
crc = crc16_ccitt(bytes(directory[:16]) + b"\0\0" + bytes(directory[18:]))
directory[16:18] = crc.to_bytes(2, "little")
open(sys.argv[1], "wb").write(bytes(directory) + bytes(body))
PYTHON
cp "$root/test_support/fixtures/archives/cpm/COMMON.LZB" "$root/test_support/fixtures/archives/cpm/555-ic.bqs" "$work/"
cd "$work"
ls -l BIG.LBR COMMON.LZB 555-ic.bqs
for file in BIG.LBR COMMON.LZB 555-ic.bqs; do
    echo "peak resident memory, $file (KB):"
    for command in "$build/bin/dosunpack --jobs 1 $file -o out" "unar -q -o out $file"; do
        rm -rf out && mkdir out
        /usr/bin/time -f "  %M  ${command%% *}" $command >/dev/null 2>"$work/time" || true
        tail -1 "$work/time"
    done
    echo "before: $("$root/scripts/benchmark_table.py" --conditions)"
    hyperfine --warmup 1 --runs 10 --export-json "$work/$file.json" \
        --prepare "rm -rf '$work/out' && mkdir '$work/out'" \
        -n dosunpack "'$build/bin/dosunpack' --jobs 1 '$work/$file' -o '$work/out'" \
        -n unar "unar -q -o '$work/out' '$work/$file'"
    echo "after: $("$root/scripts/benchmark_table.py" --conditions)"
    "$root/scripts/benchmark_table.py" --title "$file" "$work/$file.json"
done
