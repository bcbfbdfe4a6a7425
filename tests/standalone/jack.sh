#!/usr/bin/env bash
# The standalone app plays through JACK: while a JACK server with the dummy driver runs, the app set
# to its JACK device joins the server, with its inputs and outputs connected to the server's. CTest
# gives it an X display of its own (own-display.sh); the server has a name no other test uses.
# Usage: jack.sh APP
set -u
source "$(dirname "$0")/common.sh"
require_app_and_display
source "$(dirname "$0")/../lv2/common.sh"
require_tools jackd jack_wait jack_lsp

server="vorlanthus-standalone-$$-$RANDOM"
jack_pid=""
on_exit+=('[ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null'
          '[ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null')
start_jack_server "$server" "$home/jackd.log"

# The app's audio settings, as its Options dialog leaves them with JACK chosen.
mkdir -p "$home/.config"
cat >"$home/.config/Vorlanthus 2000.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS

start_app JACK_DEFAULT_SERVER="$server"

connected() {
    jack_lsp -s "$server" -c 2>/dev/null | grep -A1 -x 'Vorlanthus 2000:out_1' | grep -q 'system:playback_1'
}
deadline=$((SECONDS + 60))
until connected; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: the standalone app ended before it joined the JACK server"
        cat "$home/log"
        exit 1
    fi
    if [ $SECONDS -ge $deadline ]; then
        echo "FAIL: within 60 s the standalone app did not join the JACK server with its outputs"
        echo "connected to the server's playback ports; the server's ports:"
        jack_lsp -s "$server" -c
        cat "$home/log"
        exit 1
    fi
    sleep 0.1
done
echo "the standalone app plays through JACK:"
jack_lsp -s "$server" -c | grep -A1 '^Vorlanthus 2000:'
