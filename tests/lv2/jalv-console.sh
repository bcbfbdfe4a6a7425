#!/usr/bin/env bash
# Debian's jalv, the console host, on the built LV2 bundle with a JACK server of its own (dummy
# driver): it lists the seventeen controls by symbol, "set rtime 5" takes, and a preset sets the
# program's port values. Usage: jalv-console.sh BUNDLE. Exit 77 (skipped) without jalv or JACK.
set -euo pipefail
bundle="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_tools jalv jackd

work=$(mktemp -d)
# A fixed server name: JACK keeps a stale registration of a server that did not exit cleanly, and
# frees it only for a server of the same name, so names that change each run fill its eight places.
export HOME="$work/home" JACK_DEFAULT_SERVER="vorlanthus-test-jalv" JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME"
use_only_bundle "$bundle" "$work"
jack=""
cleanup() {
    [ -n "$jack" ] && kill "$jack" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
jack=$!
sleep 1

# Commands as a user types them, with time for the audio thread to take each over. The preset is
# "4.8 Infinite" (program 38): reverb time Infinite (99), pre-echoes off.
{
    echo "set rtime 5"
    sleep 1
    echo "controls"
    sleep 0.5
    echo "presets" # jalv reads the presets' data here
    sleep 0.5
    echo "preset $uri:preset39"
    sleep 1
    echo "controls"
    sleep 0.5
} | timeout 30 jalv -p "$uri" >"$work/jalv.log" 2>&1 || true

fail=0
# The blocks of control values jalv printed: the first before any command, then one per "controls".
blocks=$(awk '/^(> )?predelay = / {n++} END {print n + 0}' "$work/jalv.log")
controls=$(awk '/^(> )?predelay = / {n++} n == 1 && / = / {sub(/^> /, ""); seen[$1] = 1} END {print length(seen)}' "$work/jalv.log")
value() { # BLOCK SYMBOL
    awk -v b="$1" -v s="$2" '/^(> )?predelay = / {n++} n == b {sub(/^> /, ""); if ($1 == s) print $3}' "$work/jalv.log"
}
if [ "$blocks" -lt 3 ] || [ "$controls" != 17 ]; then
    echo "FAIL: expected 17 controls listed at least three times, got $controls in $blocks listings"
    fail=1
elif grep -q "no control named" "$work/jalv.log"; then
    echo "FAIL: jalv does not know a control"
    fail=1
else
    [ "$(value 2 rtime)" = "5.000000" ] || { echo "FAIL: after 'set rtime 5' rtime = $(value 2 rtime)"; fail=1; }
    [ "$(value "$blocks" rtime)" = "99.000000" ] || { echo "FAIL: after the preset rtime = $(value "$blocks" rtime)"; fail=1; }
    [ "$(value "$blocks" preecho)" = "0.000000" ] || { echo "FAIL: after the preset preecho = $(value "$blocks" preecho)"; fail=1; }
fi
if [ "$fail" != 0 ]; then
    cat "$work/jalv.log"
    exit 1
fi
echo "jalv: 17 controls; set rtime 5 took; preset 4.8 Infinite set rtime 99, pre-echoes off"
