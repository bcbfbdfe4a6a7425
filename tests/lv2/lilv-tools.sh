#!/usr/bin/env bash
# Debian's lilv tools on the built LV2 bundle: lv2ls lists the plug-in, lv2info reads its name,
# class, ports (stereo audio, the seventeen parameters and the program as control inputs) and the sixty presets. Usage: lilv-tools.sh BUNDLE. Exit 77 (skipped) without lilv-utils.
set -euo pipefail
bundle="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_tools lv2ls lv2info

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
use_only_bundle "$bundle" "$work"

fail=0
check() {
    if ! grep -qF -- "$2" "$3"; then
        echo "FAIL: $1: no \"$2\" in"
        cat "$3"
        fail=1
    fi
}

lv2ls >"$work/ls.txt"
check "lv2ls" "$uri" "$work/ls.txt"

lv2info "$uri" >"$work/info.txt"
check "lv2info name" "Name:              Vorlanthus 2000" "$work/info.txt"
check "lv2info author" "Author:            Fallowcrest" "$work/info.txt"
if [ -d /usr/lib/lv2/core.lv2 ]; then
    check "lv2info class" "Class:             Reverb Plugin" "$work/info.txt"
fi
if grep -q 'mailto:' "$work/info.txt"; then
    echo "FAIL: lv2info shows an e-mail link"
    fail=1
fi
# Stereo in and out: two audio inputs and two audio outputs.
audio_in=$(awk '/^\tPort/ {if (a && i) n++; a = 0; i = 0} /AudioPort/ {a = 1} /InputPort/ {i = 1} END {if (a && i) n++; print n + 0}' "$work/info.txt")
audio_out=$(awk '/^\tPort/ {if (a && o) n++; a = 0; o = 0} /AudioPort/ {a = 1} /OutputPort/ {o = 1} END {if (a && o) n++; print n + 0}' "$work/info.txt")
if [ "$audio_in" != 2 ] || [ "$audio_out" != 2 ]; then
    echo "FAIL: lv2info shows $audio_in audio inputs and $audio_out audio outputs, expected 2 and 2"
    fail=1
fi

# The parameters as control inputs, symbol = parameter ID, in parameter order, then the program.
symbols=$(awk '/^\tPort/ {if (c && i) printf "%s ", sym; c = 0; i = 0; sym = ""}
               /ControlPort/ {c = 1} /InputPort/ {i = 1} /Symbol:/ {sym = $2}
               END {if (c && i) printf "%s ", sym}' "$work/info.txt")
expected="predelay rtime size preecho diffusion rtlow rthigh rolloff inmix inlevel outmix trimL trimR inmute rtpedal progstep power program "
if [ "$symbols" != "$expected" ]; then
    echo "FAIL: control inputs by symbol: \"$symbols\", expected \"$expected\""
    fail=1
fi
for line in 'Name:        Reverb Time' '0 = "LOW"' '2 = "L+R MONO"' '0 = "x1.5"' '1 = "x1.0"' 'Default:     2.500000' '38 = "4.8 Infinite"'; do
    check "lv2info controls" "$line" "$work/info.txt"
done

# The presets, named as in the host program list.
presets=$(awk '/^\tPresets:/ {on = 1; next} on && /^\t[^ \t]/ {on = 0} on && NF {n++} END {print n + 0}' "$work/info.txt")
if [ "$presets" != 60 ]; then
    echo "FAIL: lv2info lists $presets presets, expected 60"
    fail=1
fi
for name in "1.0 Concert Hall" "4.8 Infinite" "6.9 Swell"; do
    check "lv2info presets" "$name" "$work/info.txt"
done

if [ "$fail" = 0 ]; then
    echo "lv2ls and lv2info: $uri, stereo in and out, 18 control inputs, $presets presets"
fi
exit "$fail"
