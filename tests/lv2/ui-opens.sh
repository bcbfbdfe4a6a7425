#!/usr/bin/env bash
# The panel opens as the LV2 UI in a real LV2 host: Debian's jalv.gtk3 on a JACK server with the
# dummy driver, on the X display the tests run on. The host's window must show the panel at its
# size, not an empty frame. Usage: ui-opens.sh LV2_BUNDLE
# Skipped (77) where jalv, JACK or a display is missing.
set -euo pipefail
bundle="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools jalv.gtk3 jackd jack_wait xwininfo
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display"; exit 77; }

work=$(mktemp -d)
# A fixed server name: JACK keeps a stale registration of a server that did not exit cleanly, and
# frees it only for a server of the same name, so names that change each run fill its eight places.
export HOME="$work/home" JACK_DEFAULT_SERVER="vorlanthus-test-ui-$$" JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_jack_server "$JACK_DEFAULT_SERVER" "$work/jack.log"
pids+=("$jack_pid")

LV2_PATH="$(dirname "$bundle")" jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 &
jalv=$!
pids+=("$jalv")

# The panel's window: the plug-in's name, at least the panel's smallest size.
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ]; do
    if ! kill -0 "$jalv" 2>/dev/null; then
        echo "FAIL: jalv.gtk3 exited"
        cat "$work/jalv.log" "$work/jack.log"
        exit 1
    fi
    xwininfo -root -tree >"$work/windows.txt" 2>/dev/null || true
    if grep -q 'UI: *'"$uri"':UI' "$work/jalv.log" &&
        awk '/"Vorlanthus 2000"/ { split($0, a, /\) +/); split(a[2], s, /[x+]/); if (s[1] >= 700 && s[2] >= 220) found = 1 }
             END { exit !found }' "$work/windows.txt"; then
        echo "jalv.gtk3 shows the panel as the plug-in's UI:"
        grep '"Vorlanthus 2000"' "$work/windows.txt"
        exit 0
    fi
    sleep 0.2
done
echo "FAIL: no panel window within 120 s"
cat "$work/jalv.log"
grep -i 'vorlanthus\|jalv' "$work/windows.txt" || true
exit 1
