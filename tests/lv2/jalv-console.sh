#!/usr/bin/env bash
# Debian's jalv, the console host, on the built LV2 bundle with a JACK server of its own (dummy
# driver): it lists the seventeen controls by symbol, "set rtime 5" takes, and a preset sets the
# program's port values. Usage: jalv-console.sh BUNDLE. Exit 77 (skipped) without jalv or JACK.
set -euo pipefail
bundle="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_tools jalv jackd jack_wait

work=$(mktemp -d)
# A fixed server name: JACK keeps a stale registration of a server that did not exit cleanly, and
# frees it only for a server of the same name, so names that change each run fill its eight places.
export HOME="$work/home" JACK_DEFAULT_SERVER="vorlanthus-test-jalv-$$" JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME"
use_only_bundle "$bundle" "$work"
jack=""
jalv=""
cleanup() {
    [ -n "$jalv" ] && kill "$jalv" 2>/dev/null || true
    [ -n "$jack" ] && kill "$jack" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_jack_server "$JACK_DEFAULT_SERVER" "$work/jack.log"
jack="$jack_pid"

# The blocks of control values jalv printed: the first before any command, then one per "controls".
blocks_printed() {
    awk '/^(> )?predelay = / {n++} END {print n + 0}' "$work/jalv.log"
}
# Waits until jalv has printed the given number of blocks (it answers each command before it reads
# the next, so a block shows what the commands before it did), or fails.
wait_for_blocks() {
    local deadline=$((SECONDS + 60))
    while [ "$(blocks_printed)" -lt "$1" ]; do
        if ! kill -0 "$jalv" 2>/dev/null; then
            echo "FAIL: jalv ended before it printed control block $1"
            cat "$work/jalv.log"
            exit 1
        fi
        if [ $SECONDS -ge $deadline ]; then
            echo "FAIL: jalv printed no control block $1 within 60 s"
            cat "$work/jalv.log"
            exit 1
        fi
        sleep 0.05
    done
}

# Commands as a user types them, each once jalv has answered the one before. The preset is
# "4.8 Infinite" (program 38): reverb time Infinite (99), pre-echoes off.
mkfifo "$work/commands"
# Line-buffered, so each answer shows in the log as jalv prints it.
stdbuf -oL jalv -p "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv=$!
exec 3>"$work/commands"
wait_for_blocks 1
echo "set rtime 5" >&3
echo "controls" >&3
wait_for_blocks 2
echo "presets" >&3 # jalv reads the presets' data here
echo "preset $uri:preset39" >&3
echo "controls" >&3
wait_for_blocks 3
exec 3>&-
timeout 30 tail --pid="$jalv" -f /dev/null || true

fail=0
blocks=$(awk '/^(> )?predelay = / {n++} END {print n + 0}' "$work/jalv.log")
controls=$(awk '/^(> )?predelay = / {n++} n == 1 && / = / {sub(/^> /, ""); seen[$1] = 1} END {print length(seen)}' "$work/jalv.log")
value() { # BLOCK SYMBOL
    awk -v b="$1" -v s="$2" '/^(> )?predelay = / {n++} n == b {sub(/^> /, ""); if ($1 == s) print $3}' "$work/jalv.log"
}
if [ "$blocks" -lt 3 ] || [ "$controls" != 18 ]; then
    echo "FAIL: expected 18 controls listed at least three times, got $controls in $blocks listings"
    fail=1
elif grep -q "no control named" "$work/jalv.log"; then
    echo "FAIL: jalv does not know a control"
    fail=1
else
    [ "$(value 2 rtime)" = "5.000000" ] || { echo "FAIL: after 'set rtime 5' rtime = $(value 2 rtime)"; fail=1; }
    [ "$(value "$blocks" rtime)" = "99.000000" ] || { echo "FAIL: after the preset rtime = $(value "$blocks" rtime)"; fail=1; }
    [ "$(value "$blocks" preecho)" = "0.000000" ] || { echo "FAIL: after the preset preecho = $(value "$blocks" preecho)"; fail=1; }
    [ "$(value "$blocks" program)" = "38.000000" ] || { echo "FAIL: after the preset program = $(value "$blocks" program)"; fail=1; }
fi
if [ "$fail" != 0 ]; then
    cat "$work/jalv.log"
    exit 1
fi
echo "jalv: 18 controls; set rtime 5 took; preset 4.8 Infinite set rtime 99, pre-echoes off, program 38"
