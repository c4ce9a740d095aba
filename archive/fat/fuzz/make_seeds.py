#!/usr/bin/env python3
"""Makes the small seed images of the disk-image fuzz targets: a cut FAT12 disk and a 360K disk
wrapped as HD-COPY and as DDI versions 5 and 7, by the layouts the readers document; and a 160K
disk as Debian's libdsk writes it as TD0, IMD and CQM (the floppy-image target).
Needs mkfs.fat, mcopy and dsktrans. Run from this folder: ./make_seeds.py"""
import os
import struct
import subprocess
import tempfile


def fat_disk(kilobytes, options):
    folder = tempfile.mkdtemp()
    image = os.path.join(folder, "disk.img")
    subprocess.run(["mkfs.fat", "-C", "-n", "SEED"] + options + [image, str(kilobytes)],
                   check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(folder, "src", "SUB"))
    with open(os.path.join(folder, "src", "A.TXT"), "wb") as f:
        f.write(b"seed file\r\n" * 20)
    with open(os.path.join(folder, "src", "SUB", "B.TXT"), "wb") as f:
        f.write(b"deeper\r\n")
    subprocess.run("mcopy -s -i '%s' '%s'/* ::/" % (image, os.path.join(folder, "src")),
                   shell=True, check=True)
    with open(image, "rb") as f:
        return f.read()


def tracks(raw, sectors):
    size = sectors * 512
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def hd_copy(raw, cylinders, sectors):
    header = bytearray(166)
    header[0] = cylinders - 1
    header[1] = sectors
    body = b""
    for number, track in enumerate(tracks(raw, sectors)):
        if number >= 2 and not any(track):
            continue
        header[2 + number] = 1
        escape = min(range(256), key=track.count)
        out = bytearray([escape])
        i = 0
        while i < len(track):
            run = 1
            while i + run < len(track) and track[i + run] == track[i] and run < 255:
                run += 1
            if run >= 4 or track[i] == escape:
                out += bytes([escape, track[i], run])
                i += run
            else:
                out.append(track[i])
                i += 1
        body += struct.pack("<H", len(out)) + out
    return bytes(header) + body


def ddi7(raw, sectors, disk_type):
    header = bytearray(sectors * 512)
    header[0:2] = b"IM"
    header[10] = disk_type
    data = b""
    slot = 1
    for number, track in enumerate(tracks(raw, sectors)):
        if not any(track):
            continue
        header[100 + number * 6:106 + number * 6] = bytes([1, slot, 0, 0, 0, 1])
        slot += 1
        data += track
    return bytes(header) + data


def ddi5(raw, sectors, disk_type):
    header = bytearray(0x500)
    header[0:21] = b"MSD Image Version 1 \x1a"
    header[21] = disk_type
    all_tracks = tracks(raw, sectors)
    header[0x43] = len(all_tracks)
    header[0x44:0x46] = struct.pack("<H", 512)
    data = b""
    block = last = 0
    for number, track in enumerate(all_tracks):
        entry = 0x48 + number * 5
        if number > 0 and not any(track):
            header[entry:entry + 3] = struct.pack("<I", last)[:3]
            continue
        header[entry:entry + 3] = struct.pack("<I", block)[:3]
        last = block
        block += len(track) // 512
        data += track
    return bytes(header) + data


def main():
    tiny = fat_disk(64, ["-s", "1", "-S", "512", "-f", "1", "-r", "16"])
    with open("seeds/disk_image_fuzzer/fat_tiny_cut.img", "wb") as f:
        f.write(tiny[:8192])
    disk = fat_disk(360, [])
    for name, contents in (("seeds/disk_image_fuzzer/hd_copy_360.img", hd_copy(disk, 40, 9)),
                           ("seeds/disk_image_fuzzer/ddi7_360.ddi", ddi7(disk, 9, 1)),
                           ("seeds/disk_image_fuzzer/ddi5_360.ddi", ddi5(disk, 9, 1))):
        with open(name, "wb") as f:
            f.write(contents)
    os.makedirs("seeds/floppy_image_fuzzer", exist_ok=True)
    libdsk_images(fat_disk(160, []))


def libdsk_images(raw):
    folder = tempfile.mkdtemp()
    source = os.path.join(folder, "disk.raw")
    with open(source, "wb") as f:
        f.write(raw)
    for kind, name in (("tele", "libdsk_160.td0"), ("imd", "libdsk_160.imd"),
                       ("copyqm", "libdsk_160.cqm")):
        subprocess.run(["dsktrans", "-itype", "raw", "-otype", kind, "-format", "ibm160", source,
                        os.path.join("seeds/floppy_image_fuzzer", name)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
