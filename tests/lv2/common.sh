# Shared by the LV2 host scripts: source it after `set -euo pipefail`.

# The plug-in's identity for LV2 hosts.
uri="https://fallowcrest.example/plugins/vorlanthus2000"

# Skips the test (exit 77) unless every named program is installed.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: no $tool (scripts/bootstrap.sh installs it)"; exit 77; }
    done
}

# Puts only BUNDLE on the LV2 path, through a link in FOLDER/lv2, beside LV2's own vocabulary
# bundles (where installed), which name the plug-in classes: nothing installed elsewhere answers for it.
use_only_bundle() {
    local bundle="$1" folder="$2"
    mkdir -p "$folder/lv2"
    ln -s "$(cd "$bundle" && pwd)" "$folder/lv2/$(basename "$bundle")"
    export LV2_PATH="$folder/lv2:/usr/lib/lv2"
}

# Starts a JACK server of the given name with the dummy driver, in the background (its pid in
# jack_pid, its output in LOG), and returns once it takes clients; fails if it does not within 60 s.
start_jack_server() {
    local name="$1" log="$2"
    jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256 >"$log" 2>&1 &
    jack_pid=$!
    if ! jack_wait -s "$name" -w -t 60 >/dev/null 2>&1; then
        echo "FAIL: the JACK server $name did not start within 60 s"
        cat "$log"
        exit 1
    fi
}
