#!/usr/bin/env bash
# The built bundles inside Ardour 7, headless through ardour7-lua on the dummy backend: discovery,
# a stereo track, parameters and programs, save and reload, and a bounce that must match
# vorlanthus-render. The bounce is the track's own "bounce with processing" rather than a session
# export: Ardour's Lua-driven exporter corrupts its heap now and then. The VST3 and, when given, the
# LV2 bundle go through all of it.
# Usage: ardour.sh BUNDLE RENDERER [LV2_BUNDLE]. Exit 77 (skipped) without Ardour.
set -euo pipefail
bundle="$1"
renderer="$2"
lv2_bundle="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

lua_tool=$(command -v ardour7-lua || true)
ardour_lib=/usr/lib/ardour7
scanner="$ardour_lib/ardour-vst3-scanner"
if [ -z "$lua_tool" ] || [ ! -x "$scanner" ]; then
    echo "SKIP: Ardour 7 is not installed (no ardour7-lua); scripts/bootstrap.sh installs it"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Everything Ardour and the plug-in read or write lives in the work folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VST3_PATH="$work/vst3"
export LV2_PATH="$work/lv2"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$VST3_PATH" "$LV2_PATH"
if [ -n "$lv2_bundle" ]; then
    cp -R "$lv2_bundle" "$LV2_PATH/"
    # LV2's core vocabulary (core.lv2), where installed, names the plug-in classes (the category).
    if [ -d /usr/lib/lv2/core.lv2 ]; then
        ln -s /usr/lib/lv2/core.lv2 "$LV2_PATH/core.lv2"
    fi
fi
cp -R "$bundle" "$VST3_PATH/"
installed="$VST3_PATH/$(basename "$bundle")"
# Ardour trusts its scan cache only when it is newer than the module, at a resolution of seconds:
# date the fresh copy a minute back so a scan in the same second counts.
find "$installed" -exec touch -h -d "@$(($(date +%s) - 60))" {} +

cat >"$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="use-vst3" value="1"/>
    <Option name="plugin-path-vst3" value="$VST3_PATH"/>
  </Config>
</Ardour>
XML

export VORLANTHUS_TAKE_SECONDS=3 VORLANTHUS_BOUNCE=1

# The Lua tool only reads Ardour's scan cache, so the scanner runs before each session run.
run_lua() {
    LD_LIBRARY_PATH="$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" -q -f "$installed"
    local status=0
    timeout 300 "$lua_tool" "$here/session.lua" "$1" "$session" >"$work/$1.log" 2>&1 || status=$?
    grep '^DAW: ' "$work/$1.log" | grep -v '^DAW: parameter\|^DAW: program ' || true
    if ! grep -q "^DAW: ok $1\$" "$work/$1.log"; then
        if grep -q '^DAW: FAIL' "$work/$1.log"; then
            echo "FAIL: the $1 run found faults; its log:"
        else
            echo "FAIL: the $1 run ended early (exit status $status: timeout, crash or Lua error); its log:"
        fi
        cat "$work/$1.log"
        exit 1
    fi
}

# One format: a new session, its take replaced by the test signal, reloaded, bounced and compared
# with the renderer through the same bundle.
session_pass() {
    local format="$1"
    export VORLANTHUS_FORMAT="$format"
    session="$work/session-$format" # must not exist yet
    echo "--- $format"
    run_lua create
    grep '^DAW: parameter\|^DAW: program ' "$work/create.log"

    # Replace the take with the test signal, keeping the recorded length.
    take_left=$(find "$session/interchange" -name '*%L.wav' | head -n 1)
    take_right=$(find "$session/interchange" -name '*%R.wav' | head -n 1)
    if [ -z "$take_left" ] || [ -z "$take_right" ]; then
        echo "FAIL: no recorded take in the session"
        exit 1
    fi
    frames=$(grep '^DAW: take ' "$work/create.log" | awk '{print $4}')
    python3 "$here/audio.py" signal "$work/input.wav" "$frames" 48000
    python3 "$here/audio.py" replace-take "$work/input.wav" "$take_left" "$take_right"

    state_saved=1
    if [ "$format" = VST3 ]; then
        python3 "$here/audio.py" state-saved "$session/vorlanthus.ardour" || state_saved=0
    fi
    export VORLANTHUS_STATE_SAVED=$state_saved
    run_lua verify

    # The track's bounce (its range rendered through its processors) lands as one file per channel.
    mapfile -t bounce_files < <(grep '^DAW: bounce file ' "$work/verify.log" | cut -d' ' -f4-)
    if [ "${#bounce_files[@]}" -ne 2 ]; then
        echo "FAIL: the bounce did not give two channel files"
        exit 1
    fi
    bounce="$work/bounce.wav"
    python3 "$here/audio.py" join "$bounce" "${bounce_files[0]}" "${bounce_files[1]}"
    # The reference is the VST3's render: both formats must sound the same (the renderer's own
    # LV2 path is compared with its VST3 path by the LV2 tests).
    "$renderer" --plugin "$bundle" --program 6.0 --set predelay=100 --set outmix=7.5 --float -q "$work/input.wav" -o "$work/render.wav"
    python3 "$here/audio.py" compare "$bounce" "$work/render.wav" 2e-5
    rm -f "$work/render.wav" "$bounce"
}

session_pass VST3
echo "Ardour VST3: discovery, programs, parameters, save/reload and bounce passed"
if [ -n "$lv2_bundle" ]; then
    session_pass LV2
    echo "Ardour LV2: discovery, programs, parameters, save/reload and bounce passed"
fi
