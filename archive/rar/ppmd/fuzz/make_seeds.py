#!/usr/bin/env python3
"""Writes the PPMd fuzz target's seeds: the PPM streams of the RAR fixture la_compress_best.rar
(members coded in PPM blocks only), behind the target's order, memory and blocks bytes."""
import pathlib
import struct
import sys

fixture = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       "test_support/fixtures/archives/rar/la_compress_best.rar")
seeds = pathlib.Path(__file__).parent / "seeds" / "rar_ppmd_fuzzer"
data = fixture.read_bytes()
at = data.find(b"Rar!\x1a\x07\x00") + 7
streams = []
while at + 7 <= len(data):
    kind, flags, header_size = struct.unpack_from("<BHH", data, at + 2)
    packed = struct.unpack_from("<I", data, at + 7)[0] if flags & 0x8000 or kind == 0x74 else 0
    if kind == 0x74:
        member = data[at + header_size:at + header_size + packed]
        if member and member[0] & 0x80:
            streams.append(member)
    if kind == 0x7B or header_size < 7:
        break
    at += header_size + packed

# The block header's order and memory bytes come first; the target takes its own.
seeds.mkdir(parents=True, exist_ok=True)
first = streams[0]
order = (first[0] & 0x1F) + 1
(seeds / "text_whole_memory").write_bytes(bytes([order - 2, 255, 0]) + first[2:2050])
(seeds / "text_small_memory").write_bytes(bytes([order - 2, 0, 0]) + first[2:2050])
(seeds / "text_four_blocks").write_bytes(bytes([order - 2, 3, 0x83]) + first[2:4098])
(seeds / "short_member").write_bytes(bytes([order - 2, 255, 0]) + streams[1][2:])
