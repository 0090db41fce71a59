#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program in a real X server with a window manager, as a user starts it: it
# opens maximised, shows the start picture at (120, 100) of its client area, keeps the
# glasses picker and the debug window as its transients, and ends cleanly when its window
# is closed with both of them open.
set -euo pipefail
app=$1

source "$(dirname "$0")/../support/x_desktop.sh" xdotool xwininfo wmctrl import

XDG_RUNTIME_DIR=$work/xdg "$app" >"$work/app.log" 2>&1 &
app_pid=$!

wid=""
for _ in $(seq 200); do
  wid=$(xdotool search --onlyvisible --name "Veltrane's 3D graphics program" 2>/dev/null | head -n 1 || true)
  [[ -n $wid ]] && break
  sleep 0.1
done
[[ -n $wid ]] || { cat "$work/app.log" >&2; fail "the main window did not appear"; }

geometry() { xwininfo -id "$wid"; }
width=0
# The window manager maximises in its own time: on a machine busy with other tests it can take seconds.
for _ in $(seq 300); do
  width=$(geometry | awk '/^  Width:/ {print $2}')
  (( width >= 1200 )) && break
  sleep 0.1
done
(( width >= 1200 )) || fail "the window is not maximised (width $width on a 1280-pixel screen)"
ox=$(geometry | awk '/Absolute upper-left X/ {print $4}')
oy=$(geometry | awk '/Absolute upper-left Y/ {print $4}')

# Let the first paint land, then read the screen.
sleep 1
import -window root "$work/shot.png"
pixel() { "$convert" "$work/shot.png" -crop "1x1+$(( ox + $1 ))+$(( oy + $2 ))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
expect() {
  local got
  got=$(pixel "$1" "$2")
  [[ $got == "$3" ]] || fail "client pixel ($1, $2) is $got, expected $3 ($4)"
}
# The card's corners sit exactly at (120, 100) and (278, 233); outside it is the black window.
expect 120 100 '#FF0000' "top-left corner of the start picture: red band"
expect 119 100 '#000000' "left of the start picture"
expect 120  99 '#000000' "above the start picture"
expect 200 105 '#00FF00' "green band"
expect 278 100 '#0000FF' "top-right corner: blue band"
expect 279 100 '#000000' "right of the start picture"
expect 146 130 '#800000' "the darker square of the red band"
expect 120 234 '#000000' "below the start picture"

# "Pick Glasses" and "Debug" bring up their windows as transients of the main window (the
# window manager keeps them above it), the debug window clear of the "Debug" button.
find_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && break
    sleep 0.1
  done
  [[ -n $id ]] || fail "the window \"$1\" did not appear"
  echo "$id"
}
transient_of() { xprop -id "$1" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true; }
xdotool mousemove --window "$wid" 356 12 click 1
picker=$(find_window "Pick Your Type of Glasses")
xdotool mousemove --window "$wid" 24 372 click 1
debug=$(find_window "Debug Information about current variables and Windows")
for w in "$picker" "$debug"; do
  owner=$(transient_of "$w")
  [[ -n $owner ]] && (( owner == wid )) || fail "window $w is not a transient of the main window (WM_TRANSIENT_FOR: ${owner:-none})"
done
# The debug window's frame on the screen: its client area and the window manager's frame.
dx=$(xwininfo -id "$debug" | awk '/Absolute upper-left X/ {print $4}')
dy=$(xwininfo -id "$debug" | awk '/Absolute upper-left Y/ {print $4}')
dw=$(xwininfo -id "$debug" | awk '/^  Width:/ {print $2}')
dh=$(xwininfo -id "$debug" | awk '/^  Height:/ {print $2}')
read -r fl fr ft fb < <(xprop -id "$debug" _NET_FRAME_EXTENTS | grep -o '[0-9]*, [0-9]*, [0-9]*, [0-9]*' | tr -d ,)
left=$(( dx - fl )); top=$(( dy - ft )); right=$(( dx + dw + fr )); bottom=$(( dy + dh + fb ))
# "Debug" is at (0, 360), 49 x 25, in the main window's client area.
bl=$ox; bt=$(( oy + 360 )); br=$(( ox + 49 )); bb=$(( oy + 385 ))
if (( left < br && bl < right && top < bb && bt < bottom )); then
  fail "the debug window's frame ($left,$top)-($right,$bottom) lies over the Debug button ($bl,$bt)-($br,$bb)"
fi
sleep 0.5
[[ -n ${DUOSCOPE_SHOT:-} ]] && import -window root "$DUOSCOPE_SHOT"

# Close it as its frame's close button does (the window manager asks the window to close);
# the program must end by itself, successfully.
wmctrl -i -c "$wid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  kill "$app_pid"
  fail "the program did not end when its window was closed"
fi
status=0
wait "$app_pid" || status=$?
[[ $status -eq 0 ]] || { cat "$work/app.log" >&2; fail "the program ended with status $status"; }
pgrep_left=$(xdotool search --onlyvisible --name "Pick Your Type of Glasses" 2>/dev/null || true)
[[ -z $pgrep_left ]] || fail "the glasses picker stayed on screen after the main window closed"
echo "real window: maximised ${width} px wide, start picture at (120, 100), picker and debug window transient, debug window clear of Debug, clean exit"
