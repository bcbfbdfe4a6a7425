#!/usr/bin/env bash
# Makes the pictures of the user's guide (docs/guide/*.png) with the snapshot tool: builds it and
# paints the panel, or a section of it, in the states the guide shows.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORLANTHUS_BUILD_DIR:-$root/build}"
out="$root/docs/guide"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target vorlanthus-snapshot
snapshot="$build/tools/vorlanthus-snapshot"
mkdir -p "$out"

# The three sections of the panel, in art units.
program=4,70,596,611
reverberation=596,70,850,611
audio=1446,70,590,611

"$snapshot" --program 3.4 --scale 0.8 --press PGM --crop "$program" "$out/program-entry.png"
"$snapshot" --program 3.4 --scale 0.8 --power-off --crop "$program" "$out/power-off.png"
"$snapshot" --program 1.0 --scale 0.5 --lamp-test "$out/lamp-test.png"
"$snapshot" --program 2.4 --scale 0.8 --crop "$reverberation" "$out/reverberation.png"
"$snapshot" --program 1.0 --scale 0.8 --peak -1 --crop "$audio" "$out/meter-peak.png"
"$snapshot" --program 1.0 --scale 0.8 --hover outmix --crop "$audio" "$out/readout.png"
