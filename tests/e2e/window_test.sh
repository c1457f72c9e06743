#!/usr/bin/env bash
# The window's size and place under a real X server, with and without a
# window manager, in a throwaway home:
# - the first window fits a 1366x768 screen, and a 1400x1000 one at a scale
#   factor of 2;
# - a window left at 1000x700 comes back at that size and place after
#   quitting with Ctrl+Q, without a window manager and under openbox;
# - resized under openbox and closed with the title bar's close button, it
#   comes back at its new size.
set -u
app=$1
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

for tool in Xvfb openbox xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "window e2e: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

export QT_QPA_PLATFORM=xcb
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" DBUS_SESSION_BUS_ADDRESS=disabled:
prefs="$XDG_CONFIG_HOME/quorvel/demo-preferences.json"

# start_app: the demo app, shown; sets app_pid and window.
start_app() {
    "$app" --demo >>"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    window=
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    # Mapped is not yet placed: wait for the window manager to settle it.
    sleep 1
}
# geometry: "X,Y,WIDTH,HEIGHT" of the window's inside, on the screen
# (xdotool's position counts a window manager's frame twice).
geometry() {
    xwininfo -id "$window" | awk '
        /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 }
        /^ *Height:/ { h = $2 }
        END { print x "," y "," w "," h }'
}
# fits W H: the window and a title bar's height above it lie on a W x H screen.
fits() {
    local x y w h
    IFS=, read -r x y w h <<<"$(geometry)"
    [ "$x" -ge 0 ] && [ "$y" -ge 20 ] && [ $((x + w)) -le "$1" ] && [ $((y + h)) -le "$2" ] ||
        { echo "window e2e: the window is at $x,$y ${w}x$h on a $1x$2 screen"; return 1; }
}
# quit_with_keys: Ctrl+Q from the keyboard, then waits for the app to end.
quit_with_keys() {
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool key ctrl+q
    wait_for_exit
}
wait_for_exit() {
    for _ in $(seq 1 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$app_pid" 2>/dev/null
}
remembered() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("windowGeometry", ""))' "$prefs"; }

# --- The first start on a small screen, without and with a window manager.
start_display "$work/display1" 1366x768
pids+=("$display_pid")
start_app
check "the first window fits a 1366x768 screen" fits 1366 768
check "Ctrl+Q quits" quit_with_keys
rm -f "$prefs"
openbox >/dev/null 2>&1 &
openbox_pid=$!
pids+=("$openbox_pid")
start_app
check "the first window fits a 1366x768 screen under openbox" fits 1366 768
check "Ctrl+Q quits under openbox" quit_with_keys
kill "$openbox_pid" "$display_pid"

# --- The same at a scale factor of 2: 700x500 of the app's own pixels.
start_display "$work/display2" 1400x1000
pids+=("$display_pid")
rm -f "$prefs"
QT_SCALE_FACTOR=2 start_app
check "the first window fits a 1400x1000 screen at scale 2" fits 1400 1000
check "Ctrl+Q quits at scale 2" quit_with_keys

# --- Left at 1000x700, without a window manager: it comes back.
rm -f "$prefs"
start_app
xdotool windowsize --sync "$window" 1000 700
xdotool windowmove --sync "$window" 100 60
sleep 1
check "Ctrl+Q quits a resized window" quit_with_keys
check "the size and place are written" [ "$(remembered)" = "100,60,1000,700" ]
start_app
check "the window comes back at 1000x700 where it was" [ "$(geometry)" = "100,60,1000,700" ]
check "and quits again" quit_with_keys

# --- Under openbox: it comes back there too; resized and closed from the
# title bar, it comes back at the new size.
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
start_app
check "under openbox the window comes back at 1000x700 where it was" [ "$(geometry)" = "100,60,1000,700" ]
xdotool windowsize --sync "$window" 900 650
sleep 1
IFS=, read -r x y w h <<<"$(geometry)"
# The frame around it ("left, right, top, bottom"), and the close button at
# the right end of the title bar.
read -r left right top bottom <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')"
xdotool mousemove $((x + w + right - 12)) $((y - top / 2)) click 1
check "the title bar's close button quits" wait_for_exit
check "the new size is written" [ "$(remembered)" = "$x,$y,900,650" ]
start_app
check "the window comes back at 900x650 where it was" [ "$(geometry)" = "$x,$y,900,650" ]
check "Ctrl+Q quits at last" quit_with_keys

[ "$failed" -eq 0 ] || { echo "window e2e: the app said:"; tail -n 20 "$work/app.log"; }
echo "window e2e: $passed passed, $failed failed"
test "$failed" -eq 0
