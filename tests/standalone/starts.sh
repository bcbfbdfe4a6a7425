#!/usr/bin/env bash
# The standalone app is built and starts: it must still be running after a few seconds (no crash at
# start-up without an audio device). Usage: starts.sh APP
set -u
app="$1"
if [ ! -x "$app" ]; then
    echo "FAIL: the standalone app was not built: $app"
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    if ! command -v xvfb-run >/dev/null; then
        echo "the standalone app is built; not started (no display and no xvfb-run)"
        exit 0
    fi
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" timeout 4 "$app" >"$home/log" 2>&1
status=$?
if [ "$status" -ne 124 ]; then
    echo "FAIL: the standalone app ended after less than 4 s with status $status"
    cat "$home/log"
    exit 1
fi
echo "the standalone app is built and ran for 4 s"
