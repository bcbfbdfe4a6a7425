#!/usr/bin/env bash
# The release archive as a user gets it: made by CPack from the build, unpacked into a temporary
# folder, holding both bundles, the CLAP plug-in (when the build made one), the standalone app, the
# README, the user's guide, CONTRIBUTING and the licence note; each plug-in loads from there. Usage: archive.sh BUILD_DIR RENDERER VERSION
set -euo pipefail
build="$1"
renderer="$2"
version="$3"
uri="https://fallowcrest.example/plugins/vorlanthus2000"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" # nothing installed for this user, so only the unpacked bundles answer
mkdir -p "$HOME"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    echo "FAIL: cpack"
    cat "$work/cpack.log"
    exit 1
}
name="Vorlanthus2000-$version-linux-x86_64"
archive="$work/out/$name.tar.gz"
if [ ! -f "$archive" ]; then
    echo "FAIL: no $name.tar.gz; cpack made:"
    ls -l "$work/out"
    exit 1
fi
echo "archive $(basename "$archive"): $(du -h "$archive" | cut -f1)"

mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
top="$work/unpacked/$name"
fail=0
items=("Vorlanthus 2000.vst3" "Vorlanthus 2000.lv2" "Vorlanthus 2000" README.md LICENCE.txt JUCE-LICENSE.md
       docs/user-guide.md docs/panel.png CONTRIBUTING.md)
clap_tests="$build/tests/vorlanthus_clap_tests"
if [ -f "$build/Vorlanthus_artefacts/Release/CLAP/Vorlanthus 2000.clap" ]; then
    items+=("Vorlanthus 2000.clap")
fi
for item in "${items[@]}"; do
    if [ ! -e "$top/$item" ]; then
        echo "FAIL: the archive has no $name/$item"
        fail=1
    fi
done
if [ ! -x "$top/Vorlanthus 2000" ] || [ ! -f "$top/Vorlanthus 2000" ]; then
    echo "FAIL: the standalone app is not an executable file"
    fail=1
fi
[ "$fail" = 0 ] || { find "$work/unpacked" -maxdepth 2; exit 1; }

# Each bundle loads from the unpacked folder through a real host layer.
for bundle in "$top/Vorlanthus 2000.vst3" "$top/Vorlanthus 2000.lv2"; do
    if ! "$renderer" --plugin "$bundle" --list >"$work/list.txt" 2>&1 || ! grep -q '^Programs (60)' "$work/list.txt"; then
        echo "FAIL: the renderer cannot load $(basename "$bundle") from the unpacked archive:"
        cat "$work/list.txt"
        fail=1
    fi
done
# The CLAP plug-in through the tests' own CLAP host, which reads its factory and creates it.
if [ -f "$top/Vorlanthus 2000.clap" ] && [ -x "$clap_tests" ]; then
    if ! VORLANTHUS_CLAP="$top/Vorlanthus 2000.clap" VORLANTHUS_BUNDLE="$top/Vorlanthus 2000.vst3" \
        "$clap_tests" --gtest_filter=ClapModule.FactoryHasThePluginUnderTheVst3sNames >"$work/clap.txt" 2>&1; then
        echo "FAIL: the CLAP plug-in does not load from the unpacked archive:"
        cat "$work/clap.txt"
        fail=1
    fi
fi
if command -v lv2info >/dev/null; then
    # Into a file first: with pipefail, grep -q leaving early would fail the pipe.
    LV2_PATH="$top" lv2info "$uri" >"$work/lv2info.txt" 2>&1 || true
    if ! grep -q 'Name:.*Vorlanthus 2000' "$work/lv2info.txt"; then
        echo "FAIL: lv2info does not find the LV2 bundle in the unpacked archive"
        fail=1
    fi
fi
[ "$fail" = 0 ] && echo "archive unpacks with ${items[*]}; each plug-in loads"
exit "$fail"
