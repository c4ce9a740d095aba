#!/usr/bin/env python3
# Writes a RAR 5 archive of stored members (random bytes, each with its CRC-32), for measuring the
# RAR tool's peak memory on large archives: make_stored_rar5.py OUT SIZE_MB [MEMBERS]
import sys, zlib, os
def vint(n):
    out = bytearray()
    while True:
        b = n & 0x7F; n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n: return bytes(out)
def header(body):
    sz = vint(len(body))
    return zlib.crc32(sz + body).to_bytes(4, 'little') + sz + body
out, size_mb = sys.argv[1], int(sys.argv[2]); count = int(sys.argv[3]) if len(sys.argv) > 3 else 1
with open(out, 'wb') as f:
    f.write(b'Rar!\x1a\x07\x01\x00')
    f.write(header(vint(1) + vint(0) + vint(0)))
    per = size_mb * 1024 * 1024 // count
    block = os.urandom(1 << 20)
    for i in range(count):
        data = (block * (per // len(block) + 1))[:per]
        name = b'file%03d.bin' % i
        body = vint(2) + vint(2) + vint(len(data)) + vint(4) + vint(len(data)) + vint(0x20) + zlib.crc32(data).to_bytes(4, 'little') + vint(0) + vint(0) + vint(len(name)) + name
        f.write(header(body)); f.write(data)
    f.write(header(vint(5) + vint(0) + vint(0)))
