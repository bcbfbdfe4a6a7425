#!/usr/bin/env bash
# The standalone app is built and starts: it opens its window without an audio device and is still
# running once the window is there. CTest gives it an X display of its own (own-display.sh).
# Usage: starts.sh APP
set -u
source "$(dirname "$0")/common.sh"
require_app_and_display "find the app's window"
start_app
wait_for_window
kill -0 "$pid" 2>/dev/null || fail "the standalone app ended right after it showed its window"
echo "the standalone app is built and shows its window \"$(xdotool getwindowname "$window")\""
