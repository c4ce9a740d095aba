#!/usr/bin/env bash
# Builds the programs alone, makes the Debian package of the installed tree (cpack -G DEB),
# checks it with lintian (an error fails), installs it with apt-get, runs the interpreter and
# ZOKI (to its splash screen, in a private tmux server) from the installed paths, and removes the
# package again. Needs root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc)"
rm -f build/programs/zokisuite_*.deb
(cd build/programs && cpack -G DEB >/dev/null)
package=$(ls build/programs/zokisuite_*.deb)
echo "== package $package"
# Debian's own checks of a package: any error fails the check.
lintian --fail-on error "$package"
depends=$(dpkg-deb --field "$package" Depends)
echo "$depends"
work=$(mktemp -d /tmp/zokisuite_package.XXXXXX)
socket="zokisuite_package_$$"
clean_up() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q zokisuite >/dev/null || true
    rm -rf "$work"
}
trap clean_up EXIT

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$package" >/dev/null
test -x /usr/bin/zoki && test -x /usr/bin/dos && test -x /usr/libexec/zokisuite/1
test "$(readlink /usr/libexec/zokisuite/8)" = 1

# The libraries the extractor loads with dlopen are named in its .note.dlopen (one JSON array per
# library): the package depends on the Debian package of each, as on libdeflate0, which the scan
# of the linked libraries finds.
objcopy -O binary --only-section=.note.dlopen /usr/libexec/zokisuite/1 "$work/dlopen_note"
mapfile -t sonames < <(grep -ao '"soname":\["[^"]*' "$work/dlopen_note" | sed 's/.*"//')
echo "== loaded on demand: ${sonames[*]}"
[ ${#sonames[@]} -eq 5 ] || { echo "the extractor names ${#sonames[@]} libraries in .note.dlopen, not 5" >&2; exit 1; }
library_packages=(libdeflate0)
for soname in "${sonames[@]}"; do
    owner=$(dpkg-query --search "*/$soname" 2>/dev/null | head -1 | cut -d: -f1 || true)
    [ -n "$owner" ] || { echo "no installed package holds $soname" >&2; exit 1; }
    library_packages+=("$owner")
done
for library_package in "${library_packages[@]}"; do
    if ! grep -q "$library_package" <<<"$depends"; then
        echo "the package does not depend on $library_package" >&2
        exit 1
    fi
done
# One C++ runtime in a run: the programs that load libarchive (whose ICU needs libstdc++.so.6)
# use the shared one, never one of their own linked in beside it.
for program in /usr/libexec/zokisuite/1 /usr/bin/dosunpack; do
    if ! ldd "$program" | grep -q 'libstdc++\.so\.6 => /'; then
        echo "$program does not use the shared C++ runtime" >&2
        exit 1
    fi
done

mkdir "$work/c"
cd "$work/c"
reply=$(env DOSMACHINE="$work/machine" /usr/bin/dos /C ver | tr -d "\r")
if ! grep -q '^MS-DOS Version ' <<<"$reply"; then
    echo "dos /C ver from the package said: $reply" >&2
    exit 1
fi
echo "== the installed dos: $(grep '^MS-DOS' <<<"$reply")"

# Each run that loads a library: a ZIP of a bzip2 member (libarchive) and a deflated one over
# 8 MiB (libisal), an lh1 LZH (liblhasa), a stored RAR 5 member with a BLAKE2sp check (libarchive
# and libb2), through the tools and through dosunpack.
mkdir "$work/sources"
seq 1 3000 >"$work/sources/NUMS.TXT"
seq 1 2000000 >"$work/sources/BIGNUMS.TXT"
(cd "$work/sources" && zip -q -Z bzip2 "$work/c/BZIP2.ZIP" NUMS.TXT &&
    zip -q -Z deflate "$work/c/BZIP2.ZIP" BIGNUMS.TXT)
cp "$source_dir/test_support/fixtures/archives/lzh/lharc113/lh1.lzh" "$work/c/LH1.LZH"
python3 - "$work/c/BLAKE2.RAR" "$work/sources/B.TXT" <<'PYTHON'
import hashlib, sys, zlib
def blake2sp(data):  # eight BLAKE2s leaves over interleaved 64-byte blocks, and a root over them
    leaves = [hashlib.blake2s(fanout=8, depth=2, node_offset=i, inner_size=32, last_node=i == 7)
              for i in range(8)]
    for at in range(0, len(data), 64):
        leaves[at // 64 % 8].update(data[at:at + 64])
    root = hashlib.blake2s(fanout=8, depth=2, node_depth=1, inner_size=32, last_node=True)
    for leaf in leaves:
        root.update(leaf.digest())
    return root.digest()
def vint(n):
    out = bytearray()
    while True:
        out.append(n & 0x7F | (0x80 if n > 0x7F else 0))
        n >>= 7
        if not n:
            return bytes(out)
def header(body):
    return zlib.crc32(vint(len(body)) + body).to_bytes(4, "little") + vint(len(body)) + body
text = b"a stored member checked by its BLAKE2sp hash\n" * 40
record = vint(2) + vint(0) + blake2sp(text)  # the hash record: BLAKE2sp
extra = vint(len(record)) + record
member = vint(2) + vint(3) + vint(len(extra)) + vint(len(text)) + vint(0) + vint(len(text))
member += vint(0x20) + vint(0) + vint(0) + vint(5) + b"B.TXT" + extra  # stored, no CRC-32
with open(sys.argv[1], "wb") as archive:
    archive.write(b"Rar!\x1a\x07\x01\x00" + header(vint(1) + vint(0) + vint(0)) + header(member)
                  + text + header(vint(5) + vint(0) + vint(0)))
with open(sys.argv[2], "wb") as source:
    source.write(text)
PYTHON
check_extracted() {  # check_extracted FOLDER: the four members came out whole
    cmp "$work/sources/NUMS.TXT" "$1/NUMS.TXT" && cmp "$work/sources/B.TXT" "$1/B.TXT" &&
        cmp "$work/sources/BIGNUMS.TXT" "$1/BIGNUMS.TXT" &&
        test "$(wc -c <"$1/gpl-2")" -eq 18092
}
for run in "3 -d BZIP2.ZIP OUT" "5 x LH1.LZH OUT/" "6 x BLAKE2.RAR OUT/"; do
    read -r -a words <<<"$run"
    if ! env DOSMACHINE="$work/machine" "/usr/libexec/zokisuite/${words[0]}" "${words[@]:1}" \
        >"$work/tool_output" 2>&1; then
        echo "the installed tool failed: $run" >&2
        cat "$work/tool_output" >&2
        exit 1
    fi
done
check_extracted OUT
/usr/bin/dosunpack BZIP2.ZIP LH1.LZH BLAKE2.RAR -o "$work/unpacked" >/dev/null
mkdir "$work/together"
cp "$work/unpacked"/*/* "$work/together"/
check_extracted "$work/together"
echo "== the installed tools and dosunpack read a ZIP of bzip2 and a large deflated member, an lh1 LZH and a BLAKE2sp RAR 5"
# A cabinet of an MSZIP, an LZX and a Quantum folder (libmspack), through dosunpack.
cp "$source_dir/test_support/fixtures/archives/cab/mszip_lzx_qtm.cab" "$work/c/THREE.CAB"
/usr/bin/dosunpack THREE.CAB -o "$work/cabinet" >/dev/null
test "$(cat "$work/cabinet/THREE.CAB"/{mszip,lzx,qtm}.txt | wc -c)" -eq 303
echo "== the installed dosunpack reads a cabinet of MSZIP, LZX and Quantum folders"

# The graphics programs load SDL2 and Xlib when they open their window: their notes name both,
# the package depends on them, and the installed KRIL opens its window on an X server.
objcopy -O binary --only-section=.note.dlopen /usr/bin/kril "$work/kril_note"
mapfile -t window_sonames < <(grep -ao '"soname":\["[^"]*' "$work/kril_note" | sed 's/.*"//')
echo "== KRIL loads on demand: ${window_sonames[*]}"
[ ${#window_sonames[@]} -eq 2 ] || { echo "kril names ${#window_sonames[@]} libraries in .note.dlopen, not 2" >&2; exit 1; }
for soname in "${window_sonames[@]}"; do
    owner=$(dpkg-query --search "*/$soname" 2>/dev/null | head -1 | cut -d: -f1 || true)
    grep -q "${owner:-none}" <<<"$depends" || { echo "the package does not depend on the package of $soname" >&2; exit 1; }
done
if ldd /usr/bin/zoki | grep -q 'libSDL2'; then
    echo "zoki links SDL2, which it never needs in its terminal" >&2
    exit 1
fi
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
(cd "$work/c" && DISPLAY="$display" DOSMACHINE="$work/machine" exec /usr/bin/kril) >/dev/null 2>&1 &
kril=$!
window_seen=
for _ in $(seq 1 100); do
    if DISPLAY="$display" xdotool search --name '^kril$' >/dev/null 2>&1; then window_seen=1; break; fi
    sleep 0.1
done
kill "$kril" "$xvfb" 2>/dev/null || true
wait "$kril" "$xvfb" 2>/dev/null || true
[ -n "$window_seen" ] || { echo "the installed kril never opened its window" >&2; exit 1; }
echo "== the installed kril opens its window"

printf 'set -g status off\n' >"$work/tmux.conf"
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
    "cd '$work/c' && DOSMACHINE='$work/machine' /usr/bin/zoki"
for _ in $(seq 1 100); do
    if tmux -L "$socket" capture-pane -p | grep -q 'Press Any Key Continue !'; then
        echo "== the installed zoki shows its splash screen"
        exit 0
    fi
    sleep 0.1
done
echo "the installed zoki never showed its splash screen:" >&2
tmux -L "$socket" capture-pane -p >&2 || true
exit 1
