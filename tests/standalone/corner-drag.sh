#!/usr/bin/env bash
# A corner of the standalone app's window dragged through the X server leaves the whole panel in the
# window at its aspect ratio, with the corner at or inside the pointer, wherever it was dragged: in
# and down, out, in, and small. CTest gives it an X display of its own (own-display.sh).
# Usage: corner-drag.sh APP
set -u
source "$(dirname "$0")/common.sh"
require_app_and_display "drag the app's window"
start_app
wait_for_window

geometry() { xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' '; }
# Waits until the window keeps one geometry over ten looks in a row (resizes come and go in steps).
settled() {
    local last="" same=0 now
    local until=$((SECONDS + 60))
    while [ $same -lt 10 ]; do
        now=$(geometry)
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last="$now"; fi
        [ $SECONDS -lt $until ] || fail "the window's size did not settle within 60 s (last $now)"
        sleep 0.05
    done
    eval "$last"
}

settled
screen=$(xdotool getdisplaygeometry)
screen_width=${screen% *}
screen_height=${screen#* }
# What the window shows beside the panel (its title bar, the muted-input note): the height it has
# beyond a panel of the window's width at the panel's aspect ratio of 2032 / 611.
chrome=$(echo "$HEIGHT - $WIDTH * 611 / 2032" | bc -l)
echo "window $WIDTH x $HEIGHT at $X, $Y on a $screen_width x $screen_height screen"

for drag in "-500,200" "300,80" "-250,-100" "40,-10"; do
    dx=${drag%,*}
    dy=${drag#*,}
    corner_x=$((X + WIDTH - 2))
    corner_y=$((Y + HEIGHT - 2))
    to_x=$((corner_x + dx))
    to_y=$((corner_y + dy))
    xdotool mousemove "$corner_x" "$corner_y" mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((corner_x + dx * step / 8)) $((corner_y + dy * step / 8))
    done
    xdotool mouseup 1
    settled
    panel_height=$(echo "$HEIGHT - $chrome" | bc -l)
    ratio=$(echo "$WIDTH / $panel_height" | bc -l)
    echo "dragged the corner by $drag: window $WIDTH x $HEIGHT at $X, $Y, panel aspect $ratio"
    [ "$(echo "$ratio > 3.30 && $ratio < 3.35" | bc)" = 1 ] ||
        fail "after dragging by $drag the window shows the panel at an aspect of $ratio, not 3.33"
    [ $((X + WIDTH)) -le $((to_x + 4)) ] && [ $((Y + HEIGHT)) -le $((to_y + 4)) ] ||
        fail "after dragging by $drag to $to_x, $to_y the window's corner went past the pointer"
    [ $((X + WIDTH)) -le "$screen_width" ] && [ $((Y + HEIGHT)) -le "$screen_height" ] ||
        fail "after dragging by $drag the window reaches off the screen"
done
kill -0 "$pid" 2>/dev/null || fail "the standalone app ended while its window was dragged"
echo "every corner drag left the whole panel in the window at its aspect ratio"
