# Sourced by the standalone app's tests, each run as TEST.sh APP with an X display of its own
# (own-display.sh): the app's checks, its start in a scratch HOME that goes with the test, and the
# wait for its window.
app="$1"
home=$(mktemp -d)
pid=""
on_exit=() # commands the test adds, run before the app is stopped and the HOME removed
trap 'for command in "${on_exit[@]}"; do eval "$command"; done
      [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
      rm -rf "$home"' EXIT

fail() {
    echo "FAIL: $*"
    cat "$home/log" 2>/dev/null
    exit 1
}

# The app built and a display to start it on; with an argument, xdotool too, for what the argument says.
require_app_and_display() {
    [ -x "$app" ] || fail "the standalone app was not built: $app"
    if [ -z "${DISPLAY:-}" ]; then
        echo "SKIP: no X display to start the standalone app on (Xvfb is missing)"
        exit 77
    fi
    if [ -n "${1:-}" ] && ! command -v xdotool >/dev/null; then
        echo "SKIP: no xdotool to $1 (scripts/bootstrap.sh installs it)"
        exit 77
    fi
}

# Starts the app in the scratch HOME; arguments are further VARIABLE=value settings for it.
start_app() {
    env HOME="$home" "$@" "$app" >"$home/log" 2>&1 &
    pid=$!
}

# Waits for the app's window to be mapped (a generous deadline), failing if the app ends first, and
# sets `window`.
wait_for_window() {
    local deadline=$((SECONDS + 120))
    window=""
    while [ -z "$window" ]; do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
        kill -0 "$pid" 2>/dev/null || fail "the standalone app ended before it showed its window"
        [ $SECONDS -lt $deadline ] || fail "the standalone app showed no window within 120 s"
        [ -n "$window" ] || sleep 0.1
    done
}
