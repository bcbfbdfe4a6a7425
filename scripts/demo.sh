#!/usr/bin/env bash
# Builds the Release plug-in, installs the bundle into the per-user VST3 folder, shows what a host
# sees of it, and renders a demo through it into out/. Complete on a fresh Debian 12 machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/bootstrap.sh

build="${VORLANTHUS_BUILD_DIR:-$root/build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Vorlanthus_VST3 vorlanthus-info vorlanthus-render

bundle="$build/Vorlanthus_artefacts/Release/VST3/Vorlanthus 2000.vst3"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Vorlanthus 2000.vst3"
cp -R "$bundle" "$dest/"
echo "Installed $dest/Vorlanthus 2000.vst3 ($(du -sh "$dest/Vorlanthus 2000.vst3" | cut -f1))"
echo
"$build/tools/vorlanthus-info" "$dest/Vorlanthus 2000.vst3"

# The built-in demo signal through a hall, a plate and the Infinite variation, and the impulse
# response of the concert hall, all through the bundle just installed.
out="$root/out"
mkdir -p "$out"
render="$build/tools/vorlanthus-render_artefacts/Release/vorlanthus-render"
echo
"$render" --program 1.0 -o "$out/demo-1.0-concert-hall.wav"
"$render" --program 2.0 -o "$out/demo-2.0-plate-a.wav"
"$render" --program 4.8 -o "$out/demo-4.8-infinite.wav"
echo
"$render" --ir --program 1.0 -o "$out/ir-1.0-concert-hall.wav" --plot "$out/ir-1.0-concert-hall.png"
echo
echo "Demo renders and the impulse-response plot are in $out:"
ls -1 "$out" | sed 's/^/  /'
