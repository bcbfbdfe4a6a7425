#!/usr/bin/env bash
# Builds the Release plug-in, installs the bundle into the per-user VST3 folder and shows what a
# host sees of it. Complete on a fresh Debian 12 machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/bootstrap.sh

build="${VORLANTHUS_BUILD_DIR:-$root/build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Vorlanthus_VST3 vorlanthus-info

bundle="$build/Vorlanthus_artefacts/Release/VST3/Vorlanthus 2000.vst3"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Vorlanthus 2000.vst3"
cp -R "$bundle" "$dest/"
echo "Installed $dest/Vorlanthus 2000.vst3 ($(du -sh "$dest/Vorlanthus 2000.vst3" | cut -f1))"
echo
"$build/tools/vorlanthus-info" "$dest/Vorlanthus 2000.vst3"
