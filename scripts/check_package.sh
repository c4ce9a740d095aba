#!/usr/bin/env bash
# Builds the programs alone, makes the Debian package of the installed tree (cpack -G DEB),
# checks it with lintian (an error fails), installs it with apt-get, runs the interpreter and
# ZOKI (to its splash screen, in a private tmux server) from the installed paths, and removes the
# package again. Needs root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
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
# The extractor loads libarchive, liblhasa and libb2 with dlopen, so no library scan finds them:
# the package names them; libdeflate0 is found by the scan of the linked libraries.
for library_package in libarchive13 liblhasa0 libb2-1 libdeflate0; do
    if ! grep -q "$library_package" <<<"$depends"; then
        echo "the package does not depend on $library_package" >&2
        exit 1
    fi
done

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

mkdir "$work/c"
cd "$work/c"
reply=$(env DOSMACHINE="$work/machine" /usr/bin/dos /C ver | tr -d "\r")
if ! grep -q '^MS-DOS Version ' <<<"$reply"; then
    echo "dos /C ver from the package said: $reply" >&2
    exit 1
fi
echo "== the installed dos: $(grep '^MS-DOS' <<<"$reply")"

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
