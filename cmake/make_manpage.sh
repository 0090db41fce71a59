#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a program's manual page from its own --help and --version, with help2man, so that
# the page never drifts from the program. For duoscope-cli each command's help becomes a
# section of its own.
#   make_manpage.sh HELP2MAN PROGRAM NAME "ONE-LINE DESCRIPTION" OUT [--commands]
# With --commands, the commands are those the program's help lists under "Commands:", each
# a subsection made by help2roff.awk. NAME.examples beside this script is the EXAMPLES.
set -euo pipefail
help2man=$1 program=$2 name=$3 description=$4 out=$5
here=$(dirname "$(realpath "$0")")
shift 5
# The window program prints its help without a display; a sanitizer build's leak check at exit
# is the tests' business, not the page's.
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
include=$(mktemp)
trap 'rm -f "$include"' EXIT
extra=()
commands=()
if [[ ${1:-} == --commands ]]; then
  mapfile -t commands < <("$program" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
  [[ ${#commands[@]} -gt 0 ]] || { echo "make_manpage.sh: $program --help lists no commands" >&2; exit 1; }
fi
if [[ ${#commands[@]} -gt 0 ]]; then
  extra=(--include="$include")
  {
    echo "[COMMANDS]"
    for command in "${commands[@]}"; do
      # Each option a tagged paragraph, which man fills to the reader's width.
      "$program" "$command" --help | awk -v command="$command" -f "$here/help2roff.awk"
    done
  } >"$include"
fi
# The examples, written for the page (the README's commands).
if [[ -f $here/$name.examples ]]; then
  extra=(--include="$include")
  cat "$here/$name.examples" >>"$include"
fi
"$help2man" --no-info --name="$description" \
  "${extra[@]}" --version-string="$("$program" --version | sed -n '1s/^[^0-9]*//p')" \
  --output="$out.tmp" "$program"
# The usage line names the build folder's path; the page names the program.
sed -i "s#$(printf '%s' "$program" | sed 's/[#&]/\\&/g')#$name#g" "$out.tmp"
# Words are not broken across lines: a broken option name reads as two.
sed -i '/^\.TH /a .nh' "$out.tmp"
mv "$out.tmp" "$out"
