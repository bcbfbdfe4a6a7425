#!/usr/bin/env bash
# Builds the Release plug-in, installs the VST3 bundle into the per-user VST3 folder, the LV2 bundle
# into the per-user LV2 folder and the CLAP plug-in into the per-user CLAP folder, shows what a host
# sees of them, and renders a demo through the VST3 into out/. Complete on a fresh Debian 12 machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/bootstrap.sh

build="${VORLANTHUS_BUILD_DIR:-$root/build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Vorlanthus_VST3 Vorlanthus_LV2 Vorlanthus_CLAP vorlanthus-info \
    vorlanthus-render

bundle="$build/Vorlanthus_artefacts/Release/VST3/Vorlanthus 2000.vst3"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Vorlanthus 2000.vst3"
cp -R "$bundle" "$dest/"
echo "Installed $dest/Vorlanthus 2000.vst3 ($(du -sh "$dest/Vorlanthus 2000.vst3" | cut -f1))"
echo
"$build/tools/vorlanthus-info" "$dest/Vorlanthus 2000.vst3"

lv2_bundle="$build/Vorlanthus_artefacts/Release/LV2/Vorlanthus 2000.lv2"
lv2_dest="$HOME/.lv2"
mkdir -p "$lv2_dest"
rm -rf "$lv2_dest/Vorlanthus 2000.lv2"
cp -R "$lv2_bundle" "$lv2_dest/"
echo
echo "Installed $lv2_dest/Vorlanthus 2000.lv2 ($(du -sh "$lv2_dest/Vorlanthus 2000.lv2" | cut -f1))"
if command -v lv2info >/dev/null; then
    lv2info https://fallowcrest.example/plugins/vorlanthus2000 | sed -n '1,12p'
fi

clap_module="$build/Vorlanthus_artefacts/Release/CLAP/Vorlanthus 2000.clap"
clap_dest="$HOME/.clap"
mkdir -p "$clap_dest"
cp "$clap_module" "$clap_dest/"
echo
echo "Installed $clap_dest/Vorlanthus 2000.clap ($(du -h "$clap_dest/Vorlanthus 2000.clap" | cut -f1))"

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
