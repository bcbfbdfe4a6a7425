#!/usr/bin/env bash
# The LV2 bundle on Ardour 7's master bus (headless, dummy backend): a preset chosen while the engine
# plays, a session export whose tail must decay as the preset's program does (against the renderer
# with that program and with the default one), and the session closed without a fault.
#
# Ardour 7.3's session export itself now and then writes audio past the end of an export channel's
# buffer, also with no plug-in in the session at all; glibc then ends the process as the exporter's
# objects are freed, at the end of the export or at the session's close. Where gdb is installed the
# session runs under it with glibc's heap checks: a run that glibc ends so, in Ardour's own frees
# and with no frame of ours on the stack, is the host's fault and runs again (a few times at most).
# Any other end is a failure, and without gdb any crash is.
# Usage: ardour-preset-export.sh LV2_BUNDLE VST3_BUNDLE RENDERER. Exit 77 (skipped) without Ardour.
set -euo pipefail
lv2_bundle="$1"
vst3_bundle="$2"
renderer="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
preset="1.7 Cathedral"
other_program="1.0"

ardour_lib=/usr/lib/ardour7
session_tool="$ardour_lib/luasession"
if [ ! -x "$session_tool" ] || ! command -v ardour7-lua >/dev/null; then
    echo "SKIP: Ardour 7 is not installed (no ardour7-lua); scripts/bootstrap.sh installs it"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" LV2_PATH="$work/lv2"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$LV2_PATH"
cp -R "$lv2_bundle" "$LV2_PATH/"
# What ardour7-lua sets before it starts the session tool.
export LD_LIBRARY_PATH="$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" ARDOUR_DATA_PATH=/usr/share/ardour7 \
    ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH="$ardour_lib" VAMP_PATH="$ardour_lib/vamp"

heap_check=/usr/lib/x86_64-linux-gnu/libc_malloc_debug.so.0
debugger=$(command -v gdb || true)

# One session; its log in $log. Returns 0 when every check passed, 2 when the host's own export
# fault ended it, 1 otherwise.
run_session() {
    session="$work/session-$1"
    log="$work/session-$1.log"
    local script=("$session_tool" "$here/preset-export.lua" "$session" "$preset")
    if [ -n "$debugger" ] && [ -e "$heap_check" ]; then
        timeout 300 "$debugger" -q -batch -nx -ex 'set pagination off' -ex 'set disable-randomization off' \
            -ex 'set print thread-events off' -ex run -ex 'bt 40' \
            -iex "set exec-wrapper env GLIBC_TUNABLES=glibc.malloc.check=3 LD_PRELOAD=$heap_check" \
            --args "${script[@]}" >"$log" 2>&1 || true
    else
        timeout 300 "${script[@]}" >"$log" 2>&1 || true
    fi
    if grep -q '^DAW: ok$' "$log" && ! grep -q 'received signal\|exited with code [1-9]' "$log"; then
        return 0
    fi
    # glibc found the heap damaged and ended the process while Ardour freed objects of its own: the
    # exporter's (at the end of the export or as the session closed) or those of the MIDI name
    # files its loader thread reads at the same time (glibc's heap checks keep every thread's
    # blocks in one heap, so they lie beside the exporter's), after the preset was applied, with no
    # frame of ours on the stack.
    local stack
    stack=$(grep '^#[0-9]' "$log" || true)
    if grep -q '^DAW: preset ' "$log" && grep -q 'received signal SIGABRT' "$log" &&
        grep -q 'malloc_printerr' <<<"$stack" &&
        grep -q 'PortExportChannel\|ExportGraphBuilder\|ExportProfileManager\|ExportHandler\|SimpleExport\|MidiPatchManager::load_midnams' <<<"$stack" &&
        ! grep -q -i 'vorlanthus\|Lv2Instance\|FormatInstance\|juce' <<<"$stack"; then
        return 2
    fi
    return 1
}

attempt=1
status=0
run_session $attempt || status=$?
while [ "$status" -eq 2 ] && [ "$attempt" -lt 5 ]; do
    echo "note: glibc found the heap damaged as Ardour freed objects of its exporter or MIDI name loader; running again"
    grep -E '^#([0-9]|1[0-2]) ' "$log" || true
    attempt=$((attempt + 1))
    status=0
    run_session $attempt || status=$?
done
grep '^DAW: ' "$log" || true
if [ "$status" -ne 0 ]; then
    echo "FAIL: the session run did not end cleanly; its log:"
    cat "$log"
    exit 1
fi

exported=$(find "$session/export" -name '*.wav' | head -n 1)
if [ -z "$exported" ]; then
    echo "FAIL: no exported file in $session/export"
    exit 1
fi
python3 "$here/audio.py" burst "$work/burst.wav" 4 48000
for program in "${preset%% *}" "$other_program"; do
    "$renderer" --plugin "$vst3_bundle" --program "$program" --float -q "$work/burst.wav" -o "$work/render-$program.wav"
done
python3 "$here/audio.py" same-decay "$exported" "$work/render-${preset%% *}.wav" "$work/render-$other_program.wav"
echo "Ardour LV2: a preset chosen while playing, the export and the session's close passed"
