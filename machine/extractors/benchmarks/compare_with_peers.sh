#!/usr/bin/env bash
# Extraction speed of the tools "3" (ZIP), "5" (LZH) and "2" (IMG) side by side with the peers
# on this machine (bsdtar and unzip, lhasa, mcopy), each on the same large archive made here.
# Usage: machine/extractors/benchmarks/compare_with_peers.sh [work folder]
set -euo pipefail
source_directory=$(cd "$(dirname "$0")/../../.." && pwd)
work=${1:-$(mktemp -d)}
tools=$source_directory/build/release/libexec/zokisuite
if [ ! -x "$tools/3" ]; then
    (cd "$source_directory" && cmake --preset release >/dev/null &&
        cmake --build --preset release -j8 --target extractor >/dev/null)
fi
export DOSMACHINE=$work/machine
mkdir -p "$work/tree"
cd "$work"

# About 60 MB in 3,000 files over 30 folders: text (compresses well) and noise (does not).
if [ ! -f tree/.made ]; then
    python3 - <<'PYTHON'
import os, random
random.seed(1)
words = [b"extract", b"floppy", b"archive", b"member", b"cluster", b"volume", b"DOS", b"disk"]
for folder in range(30):
    path = "tree/DIR%02d" % folder
    os.makedirs(path, exist_ok=True)
    for number in range(100):
        with open("%s/F%04d.DAT" % (path, number), "wb") as f:
            if number % 3 == 0:
                f.write(os.urandom(random.randint(1000, 40000)))
            else:
                f.write(b" ".join(random.choice(words) for _ in range(random.randint(500, 8000))))
open("tree/.made", "w").close()
PYTHON
fi

# ZIP (deflate), made by zip.
[ -f BIG.ZIP ] || (cd tree && zip -qr -6 ../BIG.ZIP DIR*)

# LZH: no LZH compressor exists here, so the archive holds the same files stored (-lh0-,
# level-0 headers), which lhasa and our tool both read.
[ -f BIG.LZH ] || python3 - <<'PYTHON'
import os, struct
def crc16(data, crc=0):
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        table.append(c)
    for b in data:
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc
with open("BIG.LZH", "wb") as out:
    for root, dirs, files in sorted(os.walk("tree")):
        dirs.sort()
        for name in sorted(files):
            if name.startswith("."):
                continue
            path = os.path.join(root, name)
            data = open(path, "rb").read()
            stored = os.path.relpath(path, "tree").replace("/", "\\").encode()
            body = b"-lh0-" + struct.pack("<IIHHBB", len(data), len(data), 0, 0x21, 0x20, 0)
            body += bytes([len(stored)]) + stored + struct.pack("<H", crc16(data))
            header = bytes([len(body)]) + bytes([sum(body) & 0xFF]) + body
            out.write(header + data)
    out.write(b"\0")
PYTHON

# LZH -lh5- (the usual method): the fixture made by LHA 2.13 repeated 50 times in one
# archive (the same member each time, 62 MB decoded), when the fixtures are here.
lh5=$source_directory/../shared/fixtures/archives/lzh/lha213/lh5_long.lzh
if [ -f "$lh5" ] && [ ! -f LH5.LZH ]; then
    for _ in $(seq 50); do head -c -1 "$lh5"; done > LH5.LZH
    printf '\0' >> LH5.LZH
fi

# IMG: a 128 MB FAT16 disk holding the same tree.
if [ ! -f BIG.IMG ]; then
    mkfs.fat -C -F 16 -n BENCH BIG.IMG 131072 >/dev/null
    mcopy -s -i BIG.IMG tree/DIR* ::/
fi

hyperfine --warmup 2 --runs 10 --export-markdown zip.md \
    --prepare 'rm -rf out' \
    -n 'tool 3' "$tools/3 -d -\$ -e BIG.ZIP out" \
    -n 'bsdtar' 'mkdir -p out && bsdtar -xf BIG.ZIP -C out' \
    -n 'unzip' 'unzip -qo BIG.ZIP -d out'
hyperfine --warmup 2 --runs 10 --export-markdown lzh.md \
    --prepare 'rm -rf out' \
    -n 'tool 5' "$tools/5 x BIG.LZH out" \
    -n 'lhasa' 'mkdir -p out && lhasa xqw=out BIG.LZH'
if [ -f LH5.LZH ]; then
    hyperfine --warmup 2 --runs 10 --export-markdown lh5.md \
        --prepare 'rm -rf out' \
        -n 'tool 5 (lh5)' "$tools/5 x LH5.LZH out" \
        -n 'lhasa (lh5)' 'mkdir -p out && lhasa xqw=out LH5.LZH'
fi
hyperfine --warmup 2 --runs 10 --export-markdown img.md \
    --prepare 'rm -rf out' \
    -n 'tool 2' "$tools/2 BIG.IMG out /e" \
    -n 'mcopy' 'mkdir -p out && mcopy -s -n -i BIG.IMG ::/ out/'
cat zip.md lzh.md lh5.md img.md 2>/dev/null
