#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The typical run in a real X server with a window manager, driven by real X input events
# at the controls' places as a user gives them: "Right" and "Left" loaded through the
# chooser, "Offset x,y" with 12 typed, "Render", "Save BMP" with a typed name, the window
# closed from its frame. The saved file must be the anaglyph computed from the two sample
# files, and the screen must show it at (120, 100) of the client area. The screenshot is
# kept as SHOT.
#   real_input.sh DUOSCOPE EXPECTED_ANAGLYPH SAMPLES_DIR SHOT
set -euo pipefail
app=$1 oracle=$2 samples=$3 shot=$4

source "$(dirname "$0")/../support/x_desktop.sh" xdotool xwininfo wmctrl import
compare=/usr/bin/compare
[[ -x $compare ]] || fail "ImageMagick's compare is not installed"
# On a failure, what the program said.
trap 'status=$?; (( status != 0 )) && [[ -f $work/app.log ]] && cat "$work/app.log" >&2; cleanup' EXIT

# The chooser opens in the folder the program was started in: one holding the pair only.
mkdir "$work/pictures" && cp "$samples/sample_right.jpg" "$samples/sample_left.jpg" "$work/pictures/"
(cd "$work/pictures" && XDG_RUNTIME_DIR=$work/xdg exec "$app") >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

# The visible window whose title starts with $1, waited for; its id in $wid.
window() {
  wid=""
  for _ in $(seq 200); do
    wid=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n 1 || true)
    [[ -n $wid ]] && return 0
    sleep 0.1
  done
  fail "no window \"$1\" appeared"
}
# The true client origin of window $wid in ox, oy (openbox's frame is not counted).
origin() {
  ox=$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print $4}')
  oy=$(xwininfo -id "$wid" | awk '/Absolute upper-left Y/ {print $4}')
}
# A left click at client point (x, y) of the window whose origin was taken last.
click() { xdotool mousemove $(( ox + $1 )) $(( oy + $2 )) click 1; sleep 0.3; }
keys() { xdotool key --delay 50 "$@"; sleep 0.2; }
typed() { xdotool type --delay 50 "$1"; sleep 0.2; }

window "Veltrane's 3D graphics program"
main=$wid
for _ in $(seq 100); do
  (( $(xwininfo -id "$main" | awk '/^  Width:/ {print $2}') >= 1200 )) && break
  sleep 0.1
done
origin
mx=$ox my=$oy
sleep 1

# Places are the layout's: the label or button's box, clicked inside it.
# "Right": the chooser lists sample_left.jpg, then sample_right.jpg; a click on the first
# row and the Down key pick the second.
click 40 18
window "File Open"; origin
click 260 74
keys Down
click 112 296
wid=$main ox=$mx oy=$my
# "Left": the first row.
click 40 122
window "File Open"; origin
click 260 74
click 112 296
wid=$main ox=$mx oy=$my
# "Offset x,y", then 12 over the x box's 0.
click 452 12
click 760 33
keys ctrl+a
typed 12
click 160 52          # "Render"
click 540 12          # "Save BMP"
window "File Save as"; origin
click 140 260
keys ctrl+a
typed real
click 112 296         # "Save"

saved=$work/pictures/real.bmp
for _ in $(seq 100); do [[ -s $saved ]] && break; sleep 0.1; done
[[ -s $saved ]] || fail "Save BMP wrote no real.bmp (folder: $(ls "$work/pictures"))"
"$oracle" "$samples/sample_right.jpg" "$samples/sample_left.jpg" 12 "$work/expected.bmp"
diff=$("$compare" -metric AE "$saved" "$work/expected.bmp" null: 2>&1) || fail "the saved picture is not the anaglyph: $diff pixels differ"

sleep 1
import -window root "$shot"
size=$("$convert" "$saved" -format '%wx%h' info:)
[[ $size == 788x600 ]] || fail "the saved picture is $size, expected 788x600"
"$convert" "$shot" -crop "788x600+$(( mx + 120 ))+$(( my + 100 ))" +repage "$work/shown.png"
diff=$("$compare" -metric AE "$work/shown.png" "$saved" null: 2>&1) || fail "the screen does not show the saved picture at (120, 100): $diff pixels differ"

wmctrl -i -c "$main"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && { kill "$app_pid"; fail "the program did not end when its window was closed"; }
status=0
wait "$app_pid" || status=$?
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "real input: loaded, rendered with offset 12 and saved by clicks and keys; the file and the screen hold the expected anaglyph; screenshot $shot"
