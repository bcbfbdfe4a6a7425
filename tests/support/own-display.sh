#!/usr/bin/env bash
# Runs a test command on an X display of its own: a fresh Xvfb that nothing else uses, so no other
# test's windows, pointer moves or screen contents meet it, however many tests CTest runs at once,
# and no test window opens on the user's desktop. Without Xvfb the command runs with no display at
# all, and the tests that need one report themselves skipped.
#   own-display.sh COMMAND [ARG...]
set -u
if ! command -v Xvfb >/dev/null; then
    unset DISPLAY
    exec "$@"
fi

dir=$(mktemp -d)
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# A number well away from :0, which programs without a DISPLAY (the framework among them) try by
# default. Xvfb refuses a number in use, atomically (its lock file), so a refusal means: try another.
mkfifo "$dir/display"
number=""
for attempt in $(seq 20); do
    candidate=$((1000 + RANDOM % 30000))
    Xvfb ":$candidate" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
    xvfb=$!
    # Returns when Xvfb accepts connections and says its number, or at end of file if it ended.
    read -r -t 120 number <"$dir/display"
    [ -n "$number" ] && break
    wait "$xvfb" 2>/dev/null
    xvfb=""
done
if [ -z "$number" ]; then
    echo "own-display: Xvfb did not start a display (20 tries):" >&2
    cat "$dir/log" >&2
    exit 1
fi
export DISPLAY=":$number"
unset XAUTHORITY
"$@"
status=$?
exit $status
