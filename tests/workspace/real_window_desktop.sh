#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program on a real desktop (Xvfb with the openbox window manager), as a user
# meets it: pictures named on the command line are loaded at start, the file chooser
# comes up centred over the main window and Escape closes it, and the window restored
# from maximised is 526 x 412 outside, frame included, with the chooser beside its sources.
set -euo pipefail
app=$(realpath "$1")

source "$(dirname "$0")/../support/x_desktop.sh" xdotool xwininfo wmctrl import

# Three plain pictures, one colour each, named relative to the working folder.
mkdir "$work/pics"
"$convert" -size 40x30 'xc:rgb(200,30,30)' "BMP3:$work/pics/r.bmp"
"$convert" -size 40x30 'xc:rgb(30,30,200)' "BMP3:$work/pics/l.bmp"
"$convert" -size 40x30 'xc:rgb(30,200,30)' "BMP3:$work/pics/c.bmp"
(cd "$work/pics" && XDG_RUNTIME_DIR=$work/xdg exec "$app" r.bmp l.bmp c.bmp) >"$work/app.log" 2>&1 &
app_pid=$!

find_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && break
    sleep 0.1
  done
  echo "$id"
}
wid=$(find_window "Veltrane's 3D graphics program")
[[ -n $wid ]] || { cat "$work/app.log" >&2; fail "the main window did not appear"; }
info() { xwininfo -id "$1" | awk -v k="$2" '$0 ~ k {print $NF}'; }
# The window manager maximises in its own time: on a machine busy with other tests it can take seconds.
for _ in $(seq 300); do (( $(info "$wid" '^  Width:') >= 1200 )) && break; sleep 0.1; done
# Client rectangle and frame extents (left, right, top, bottom) of a window.
client() { echo "$(info "$1" 'Absolute upper-left X') $(info "$1" 'Absolute upper-left Y') $(info "$1" '^  Width:') $(info "$1" '^  Height:')"; }
extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'; }
# Waits until a window's place and frame read the same twice running: on a busy machine the
# window manager may still be placing or framing it.
settle() {
  local last="" now
  for _ in $(seq 50); do
    now="$(client "$1") $(extents "$1")"
    [[ -n $last && $now == "$last" ]] && return 0
    last=$now
    sleep 0.2
  done
}

read -r ox oy _ _ < <(client "$wid")
sleep 1
import -window root "$work/shot.png"
pixel() { "$convert" "$work/shot.png" -crop "1x1+$(( ox + $1 ))+$(( oy + $2 ))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
expect() {
  local got
  got=$(pixel "$1" "$2")
  [[ $got == "$3" ]] || { cat "$work/app.log" >&2; fail "client pixel ($1, $2) is $got, expected $3 ($4)"; }
}
expect 36 64 '#C81E1E' "Rightpick shows the right picture named first"
expect 36 176 '#1E1EC8' "Leftpick shows the left picture named second"
expect 36 280 '#1EC81E' "Centerpick shows the centre picture named third"
expect 140 110 '#1EC81E' "the main display shows the centre picture"

# "Right" asks for a file: the chooser comes up centred over the main window.
xdotool mousemove --window "$wid" 30 15 click 1
cid=$(find_window "File Open")
[[ -n $cid ]] || fail "the chooser did not come up"
sleep 0.5
settle "$cid"
read -r mx my mw mh < <(client "$wid"); read -r ml mr mt mb < <(extents "$wid")
read -r cx cy cw ch < <(client "$cid"); read -r cl cr ct cb < <(extents "$cid")
main_cx=$(( mx - ml + (ml + mw + mr) / 2 )); main_cy=$(( my - mt + (mt + mh + mb) / 2 ))
ch_cx=$(( cx - cl + (cl + cw + cr) / 2 )); ch_cy=$(( cy - ct + (ct + ch + cb) / 2 ))
dx=$(( ch_cx - main_cx )); dy=$(( ch_cy - main_cy ))
(( ${dx#-} <= 4 && ${dy#-} <= 4 )) || fail "the chooser's centre is off the main window's by $dx, $dy"
xprop -id "$cid" WM_TRANSIENT_FOR | grep -q 'window id' || fail "the chooser is no transient of the main window"
# Escape cancels it.
xdotool windowfocus --sync "$cid" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name "File Open" >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name "File Open" >/dev/null 2>&1 && fail "Escape did not close the chooser"

# Restored from maximised: 526 x 412 outside, whatever the frame.
wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz
outer=""
for _ in $(seq 50); do
  read -r _ _ w h < <(client "$wid"); read -r l r t b < <(extents "$wid")
  outer="$(( l + w + r ))x$(( t + h + b ))"
  [[ $outer == 526x412 ]] && break
  sleep 0.1
done
[[ $outer == 526x412 ]] || fail "restored outer size is $outer (frame $l $r $t $b), expected 526x412"

# Over the small restored window the chooser keeps off the column of sources, so that a
# quick second click on a label lands on the label.
xdotool mousemove --window "$wid" 30 15 click 1
cid=$(find_window "File Open")
[[ -n $cid ]] || fail "the chooser did not come up over the restored window"
sleep 0.5
settle "$cid"
read -r mx my _ _ < <(client "$wid")
read -r cx _ _ _ < <(client "$cid"); read -r cl _ _ _ < <(extents "$cid")
(( cx - cl > mx + 119 )) || fail "the chooser (frame from x $(( cx - cl ))) covers the sources (to x $(( mx + 119 )))"
xdotool windowfocus --sync "$cid" 2>/dev/null || true
xdotool key Escape

wmctrl -i -c "$wid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && { kill "$app_pid"; fail "the program did not end when its window was closed"; }
status=0
wait "$app_pid" || status=$?
[[ $status -eq 0 ]] || { cat "$work/app.log" >&2; fail "the program ended with status $status"; }
echo "desktop: start pictures loaded, chooser centred ($dx, $dy) and closed by Escape, restored to $outer (frame $l $r $t $b)"
