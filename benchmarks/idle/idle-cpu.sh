#!/usr/bin/env bash
# What one loaded instance costs while the host plays silence and no panel is open: the host
# process's CPU time over a while, as % of one core, for the empty host, two peers where installed
# (Dragonfly Plate, Debian's dragonfly-reverb-lv2; the SWH plate, Debian's swh-lv2) and both formats
# of the plug-in. Hosts: jalv on a JACK server of its own (dummy driver, 48 kHz, 256 frames; jalv
# needs a plug-in, so it has no empty figure and hosts only LV2) and Ardour 7 on its Dummy backend
# (a stereo track, transport rolling over silence). Each figure is a range over the runs.
#   benchmarks/idle/idle-cpu.sh VST3_BUNDLE LV2_BUNDLE
#   VORLANTHUS_IDLE_SECONDS   measured time per run (default 20); VORLANTHUS_IDLE_RUNS (default 3)
set -euo pipefail
vst3_bundle="$(cd "$1" && pwd)"
lv2_bundle="$(cd "$2" && pwd)"
seconds="${VORLANTHUS_IDLE_SECONDS:-20}"
runs="${VORLANTHUS_IDLE_RUNS:-3}"
settle=3 # after loading, before measuring: start-up work and the framework's timers settling
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
uri="https://fallowcrest.example/plugins/vorlanthus2000"
dragonfly="urn:dragonfly:plate"
swh="http://plugin.org.uk/swh-plugins/plate"

work=$(mktemp -d)
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export VST3_PATH="$work/vst3" LV2_PATH="$work/lv2:/usr/lib/lv2"
export JACK_DEFAULT_SERVER="vorlanthus-idle-bench" JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$VST3_PATH" "$work/lv2"
cp -R "$lv2_bundle" "$work/lv2/"
cp -R "$vst3_bundle" "$VST3_PATH/"
# Ardour trusts its scan cache only when it is newer than the module: date the copy a minute back.
find "$VST3_PATH" -exec touch -h -d "@$(($(date +%s) - 60))" {} +

host_pid=""
jack_pid=""
cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# grep reads the whole list: with -q, lv2ls could die of a closed pipe and fail the pipeline.
installed() { lv2ls 2>/dev/null | grep -x "$1" >/dev/null; }

# CPU time of a process, user and system, in clock ticks: the threads that ended included.
cpu_ticks() {
    sed 's/.*) //' /proc/"$1"/stat | awk '{print $12 + $13}'
}

# Measures the process $host_pid over $seconds, once the file $1 has a line "ready" and $settle
# passed.
measure() {
    local log="$1" waited=0
    until grep -q '^ready' "$log" 2>/dev/null; do
        sleep 0.2
        waited=$((waited + 1))
        if [ "$waited" -gt 300 ] || ! kill -0 "$host_pid" 2>/dev/null; then
            echo "the host did not get ready; its log:" >&2
            cat "$log" >&2
            return 1
        fi
    done
    sleep "$settle"
    local before after
    before=$(cpu_ticks "$host_pid")
    sleep "$seconds"
    after=$(cpu_ticks "$host_pid")
    awk -v d="$((after - before))" -v s="$seconds" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f\n", 100 * d / (s * hz)}'
}

# "min–max" of the figures given.
range() {
    printf '%s\n' "$@" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {if (lo == hi) print lo; else print lo "–" hi}'
}

jalv_figure() { # URI
    local figures=() run
    for run in $(seq "$runs"); do
        # jalv's console reads commands until its input ends: a pipe held open keeps it running.
        rm -f "$work/jalv.in"
        mkfifo "$work/jalv.in"
        jalv -n idle "$1" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
        host_pid=$!
        exec 8>"$work/jalv.in"
        echo ready >"$work/jalv.ready"
        figures+=("$(measure "$work/jalv.ready")")
        exec 8>&-
        kill "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
        host_pid=""
    done
    range "${figures[@]}"
}

ardour_lib=/usr/lib/ardour7
ardour_figure() { # FORMAT [NAME]: "none", "LV2 URI" or "VST3 NAME"
    local figures=() run
    for run in $(seq "$runs"); do
        rm -rf "$work/session"
        VORLANTHUS_IDLE_HOLD=$((settle + seconds + 5)) \
            ardour7-lua "$here/idle-session.lua" "$work/session" "$@" >"$work/ardour.log" 2>&1 &
        host_pid=$!
        figures+=("$(measure "$work/ardour.log")")
        # It closes the session by itself after the hold; one that hangs there is ended.
        for _ in $(seq 120); do
            kill -0 "$host_pid" 2>/dev/null || break
            sleep 0.5
        done
        kill "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
        host_pid=""
    done
    range "${figures[@]}"
}

printf 'Idle host CPU, %% of one core, %s s per run, %s runs (min–max)\n\n' "$seconds" "$runs"

row() { printf '| %s | %s | %s | %s | %s | %s |\n' "$@"; }
row "Host (48 kHz)" "empty" "+ Dragonfly Plate" "+ SWH plate" "+ Vorlanthus LV2" "+ Vorlanthus VST3"
row "---" "---" "---" "---" "---" "---"

if command -v jalv >/dev/null && command -v jackd >/dev/null; then
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
    jack_pid=$!
    sleep 1
    d="—" s="—"
    installed "$dragonfly" && d=$(jalv_figure "$dragonfly")
    installed "$swh" && s=$(jalv_figure "$swh")
    row "jalv, JACK dummy, 256 frames" "—" "$d" "$s" "$(jalv_figure "$uri")" "—"
    kill "$jack_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    jack_pid=""
else
    row "jalv: not installed" "" "" "" "" ""
fi

if command -v ardour7-lua >/dev/null && [ -x "$ardour_lib/ardour-vst3-scanner" ]; then
    cat >"$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="use-vst3" value="1"/>
    <Option name="plugin-path-vst3" value="$VST3_PATH"/>
  </Config>
</Ardour>
XML
    LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -q -f "$VST3_PATH/$(basename "$vst3_bundle")"
    d="—" s="—"
    installed "$dragonfly" && d=$(ardour_figure LV2 "$dragonfly")
    installed "$swh" && s=$(ardour_figure LV2 "$swh")
    row "Ardour 7, Dummy backend, silence" "$(ardour_figure none)" "$d" "$s" \
        "$(ardour_figure LV2 "$uri")" "$(ardour_figure VST3 "Vorlanthus 2000")"
else
    row "Ardour 7: not installed" "" "" "" "" ""
fi
