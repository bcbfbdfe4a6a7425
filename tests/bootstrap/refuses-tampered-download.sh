#!/usr/bin/env bash
# The bootstrap checks what it fetched outside the signed archive before it unpacks it: in a scratch
# checkout whose download cache holds a pinned file with one byte changed, it must stop, naming the
# file and both sums, and unpack nothing. Usage: refuses-tampered-download.sh SOURCE_ROOT
set -euo pipefail
source_root="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/.cache/downloads"
cp -r "$source_root/scripts" "$source_root/cmake" "$scratch/"
# A stand-in for a fetched file, pinned as it should be, then changed.
printf 'the tarball as fetched\n' >"$scratch/.cache/downloads/juce_8.0.6+ds.orig.tar.xz"
good=$(sha256sum "$scratch/.cache/downloads/juce_8.0.6+ds.orig.tar.xz" | awk '{print $1}')
printf '%s  juce_8.0.6+ds.orig.tar.xz\n' "$good" >"$scratch/scripts/fetched.sha256"
printf 'the tarball as tampered\n' >"$scratch/.cache/downloads/juce_8.0.6+ds.orig.tar.xz"
bad=$(sha256sum "$scratch/.cache/downloads/juce_8.0.6+ds.orig.tar.xz" | awk '{print $1}')

if "$scratch/scripts/bootstrap.sh" >"$scratch/log" 2>&1; then
    echo "FAIL: the bootstrap went on with a tampered download"
    cat "$scratch/log"
    exit 1
fi
for expected in "juce_8.0.6+ds.orig.tar.xz" "$good" "$bad"; do
    if ! grep -qF -- "$expected" "$scratch/log"; then
        echo "FAIL: the bootstrap's message does not name $expected:"
        cat "$scratch/log"
        exit 1
    fi
done
if [ -e "$scratch/.cache/juce-8.0.6" ]; then
    echo "FAIL: the bootstrap unpacked JUCE from a tampered download"
    exit 1
fi
echo "the bootstrap stopped on the tampered download:"
cat "$scratch/log"
