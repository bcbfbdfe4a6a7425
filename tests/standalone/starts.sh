#!/usr/bin/env bash
# The standalone app is built and starts: it opens its window without an audio device and is still
# running once the window is there. CTest gives it an X display of its own (own-display.sh).
# Usage: starts.sh APP
set -u
app="$1"
if [ ! -x "$app" ]; then
    echo "FAIL: the standalone app was not built: $app"
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display to start the standalone app on (Xvfb is missing)"
    exit 77
fi
if ! command -v xdotool >/dev/null; then
    echo "SKIP: no xdotool to find the app's window (scripts/bootstrap.sh installs it)"
    exit 77
fi
home=$(mktemp -d)
HOME="$home" "$app" >"$home/log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT

# Waits for the window to be mapped, for the app to end, or for a generous deadline.
deadline=$((SECONDS + 120))
while ! xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "FAIL: the standalone app ended with status $? before it showed its window"
        cat "$home/log"
        exit 1
    fi
    if [ $SECONDS -ge $deadline ]; then
        echo "FAIL: the standalone app showed no window within 120 s"
        cat "$home/log"
        exit 1
    fi
    sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the standalone app ended right after it showed its window"
    cat "$home/log"
    exit 1
fi
window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1)
echo "the standalone app is built and shows its window \"$(xdotool getwindowname "$window")\""
