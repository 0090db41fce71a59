#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for a user, and
# checks what the desktop needs: the program, its desktop entry and its icons.
set -euo pipefail
cmake=$1
build=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

bin=$prefix/bin/duoscope
entry=$prefix/share/applications/duoscope.desktop
[[ -x $bin ]] || fail "no program at $bin"
[[ -f $entry ]] || fail "no desktop entry at $entry"
for icon in scalable/apps/duoscope.svg 48x48/apps/duoscope.png 256x256/apps/duoscope.png; do
  [[ -s $prefix/share/icons/hicolor/$icon ]] || fail "no icon hicolor/$icon"
done

# The PNGs are of the size their folder says.
for size in 48 256; do
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' \
        "$prefix/share/icons/hicolor/${size}x${size}/apps/duoscope.png")
  [[ $got == "${size}x${size}" ]] || fail "hicolor/${size}x${size} icon is $got"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/duoscope.svg" || fail "the scalable icon is no SVG"

# The entry starts the installed program by name, with files, and offers the picture types.
value() { sed -n "s/^$1=//p" "$entry"; }
[[ $(value Type) == Application ]] || fail "Type is $(value Type)"
[[ $(value Exec) == "duoscope %F" ]] || fail "Exec is $(value Exec)"
[[ $(value Icon) == duoscope ]] || fail "Icon is $(value Icon)"
for type in image/bmp image/gif image/jpeg; do
  [[ ";$(value MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
fi

# The installed program runs: --help needs no window.
help=$(QT_QPA_PLATFORM=offscreen "$bin" --help) || fail "duoscope --help failed"
[[ $help == *"[RIGHT [LEFT [CENTER]]]"* ]] || fail "duoscope --help does not show the pictures it takes"
echo "installed: program, desktop entry, icons 48, 256 and scalable"
