#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix, as `cmake --install` does for a user, and
# checks what the desktop needs (the program, its desktop entry and its icons) and what a
# shell user needs (the command-line tool, both manual pages, the tool's bash completion).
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
for type in image/bmp image/gif image/jpeg image/png image/tiff image/webp; do
  [[ ";$(value MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
done
# A stereo type is offered only where the shared MIME database knows it (Debian 12 has
# none: a camera's .mpo and a .jps are image/jpeg there, a .pns image/png); each type the
# entry offers opening from a file manager is tested in tst_commandline.
for type in $(value MimeType | tr ';' ' '); do
  case $type in
    image/x-mpo|image/jps|image/x-jps)
      [[ -f /usr/share/mime/$type.xml ]] || fail "MimeType offers $type, which the shared MIME database does not know" ;;
  esac
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
fi

# The software centres' entry: valid, naming the desktop entry it describes and only media
# types the desktop entry offers.
metainfo=$prefix/share/metainfo/org.duoscope.duoscope.metainfo.xml
[[ -f $metainfo ]] || fail "no AppStream metainfo at $metainfo"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "the metainfo does not name the GPL-3.0-or-later"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli refuses $(appstreamcli validate --no-net "$metainfo")"
fi
grep -q '<launchable type="desktop-id">duoscope.desktop</launchable>' "$metainfo" || fail "the metainfo does not launch duoscope.desktop"
mediatypes=$(sed -n 's#.*<mediatype>\(.*\)</mediatype>.*#\1#p' "$metainfo")
for type in $mediatypes; do
  [[ ";$(value MimeType)" == *";$type;"* ]] || fail "the metainfo provides $type, which the desktop entry does not offer"
done
for type in $(value MimeType | tr ';' ' '); do
  grep -qx "$type" <<<"$mediatypes" || fail "the desktop entry offers $type, which the metainfo does not provide"
done

# The installed program runs: --help needs no window.
help=$(QT_QPA_PLATFORM=offscreen "$bin" --help) || fail "duoscope --help failed"
[[ $help == *"[RIGHT [LEFT [CENTER]]]"* ]] || fail "duoscope --help does not show the pictures it takes"

# The command-line tool beside it, runnable as installed.
cli=$prefix/bin/duoscope-cli
[[ -x $cli ]] || fail "no command-line tool at $cli"
[[ $("$cli" --version) == "duoscope-cli "* ]] || fail "duoscope-cli --version does not name the tool"

# Both manual pages, rendered by man without a warning, each naming its program and, for the
# tool, every command of its help.
for name in duoscope duoscope-cli; do
  page=$prefix/share/man/man1/$name.1
  [[ -s $page ]] || fail "no manual page at $page"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null) || fail "man -l $name.1 failed"
    [[ -z $warnings ]] || fail "man -l $name.1 warns: $warnings"
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    [[ $text == *"$name -"* ]] || fail "$name.1 has no NAME line for $name"
  fi
done
for command in $("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
  grep -q "^\.SS $command\$" "$prefix/share/man/man1/duoscope-cli.1" || fail "duoscope-cli.1 has no section for $command"
done

# The completion, loaded in a bash as bash-completion loads it: a command, an option, an
# option's value, input files by their formats, output files by the formats written.
completion=$prefix/share/bash-completion/completions/duoscope-cli
[[ -f $completion ]] || fail "no bash completion at $completion"
files=$(mktemp -d)
trap 'rm -rf "$prefix" "$files"' EXIT
mkdir "$files/sub"
touch "$files/pair_R.JPG" "$files/pair_L.png" "$files/notes.txt" "$files/scan.tif"
# It is built on bash-completion's helpers (tests/cli/completion_check.sh checks it in full).
bash_completion=/usr/share/bash-completion/bash_completion
[[ -f $bash_completion ]] || fail "no $bash_completion: ./scripts/deps.sh test installs bash-completion"
complete_words() {
  bash -c 'source "$1"; source "$2"; shift 2; cd "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
           COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _duoscope_cli; printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$bash_completion" "$completion" "$files" "$cli" "$@"
}
[[ $(complete_words an) == anaglyph ]] || fail "completion of 'an' gives: $(complete_words an)"
[[ $(complete_words anaglyph --gla) == --glasses ]] || fail "completion of '--gla' gives: $(complete_words anaglyph --gla)"
[[ $(complete_words anaglyph --glasses red-c) == red-cyan ]] || fail "completion of a --glasses value gives: $(complete_words anaglyph --glasses red-c)"
want=$'pair_L.png\npair_R.JPG\nscan.tif\nsub'
[[ $(complete_words anaglyph "") == "$want" ]] || fail "completion of an input gives: $(complete_words anaglyph "")"
want=$'pair_L.png\npair_R.JPG\nsub'
[[ $(complete_words convert in.jpg -o "") == "$want" ]] || fail "completion of an output gives: $(complete_words convert in.jpg -o "")"

echo "installed: program, desktop entry, icons 48, 256 and scalable, duoscope-cli, manual pages, completion"
