#!/usr/bin/env bash
# Installs the Debian packages the suite needs, and only those that are missing. Uses sudo when
# not run as root.
#   scripts/install_dependencies.sh             building, running and testing (CI)
#   scripts/install_dependencies.sh --programs  building and running the programs only
set -euo pipefail

programs=(
    # build
    cmake ninja-build g++ pkg-config
    # machine: window, archives, fonts, images
    libsdl2-dev libx11-dev libarchive-dev zlib1g-dev libdeflate-dev liblhasa-dev libb2-dev libisal-dev libmspack-dev unifont
    libpng-dev nettle-dev
)
tests=(
    # tests, benchmarks, fuzzing and the format check
    clang clang-format libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
    # end-to-end tests and peers the tests compare against
    tmux xvfb xdotool mtools dosfstools libdsk-utils zip unzip p7zip-full lhasa jlha-utils arj arc nomarch
    libarchive-tools hyperfine unar genisoimage bchunk cabextract gcab
    # COMPRESS.EXE's files: mscompress writes SZDD (libmspack, above, the only KWAJ reader, is the
    # tests' peer through a small command of their own)
    mscompress
    # jlha-utils' library writes LZH's lh2 and lh3 through a test's Java source file, which
    # Java's launcher compiles: a JDK
    openjdk-17-jdk-headless
    # the Debian package check writes a RAR 5 archive with a BLAKE2sp check; dosunpack's report
    # is checked against its JSON Schema
    python3 python3-jsonschema
    # the manual pages checked with groff; the Debian package checked with lintian
    groff-base lintian
)

packages=("${programs[@]}")
[ "${1:-}" = "--programs" ] || packages+=("${tests[@]}")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
