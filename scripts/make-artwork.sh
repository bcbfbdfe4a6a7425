#!/usr/bin/env bash
# Regenerates the panel pictures and markings in resources/ (panel_bg.png, fader_cap.png,
# panel_marks.bin): builds the generator and runs it. Extra arguments go to the generator, e.g.
# --preview /tmp/panel-preview.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VORLANTHUS_BUILD_DIR:-$root/build}"

"$root/scripts/bootstrap.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target vorlanthus-artwork
"$build/tools/vorlanthus-artwork" "$@" "$root/resources"
