# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the real-window checks: a real X server (Xvfb, on a display number it picks
# itself) with the openbox window manager, torn down with everything started through it
# when the script exits. Sets: work (a temporary folder), DISPLAY, fail, convert.
# Usage: source x_desktop.sh TOOL...   (the tools the caller needs besides the server)

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb openbox xprop "$@"; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh test installs it)"
done
convert=/usr/bin/convert
[[ -x $convert ]] || fail "ImageMagick's convert is not installed"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=:$(tr -d '\n' <"$work/display")

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
mkdir -m 700 "$work/xdg"
