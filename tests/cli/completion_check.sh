#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of duoscope-cli against the program's own help: for every command it
# offers every option the help lists and nothing else, for every option whose help lists its
# values exactly those, files and folders where a file or folder is asked for, and nothing
# where a number is; and it leaves every shell option of the user as it was.
#   completion_check.sh PROGRAM COMPLETION-SCRIPT
set -uo pipefail
cli=$(realpath "$1") script=$(realpath "$2")
bash_completion=/usr/share/bash-completion/bash_completion
[[ -f $bash_completion ]] || { echo "no $bash_completion: ./scripts/deps.sh test installs bash-completion"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
work=$top/work bin=$top/bin
mkdir -p "$work/sub" "$bin"
touch "$work/in.png" "$work/IN2.JPG" "$work/notes.txt"
ln -s "$cli" "$bin/duoscope-cli"
PATH=$bin:$PATH
cd "$work" || exit 1

# shellcheck disable=SC1090
source "$bash_completion"
source "$script"
# A user's own options, which a completion must not change (extglob is bash-completion's,
# which its helpers need, on since it was loaded).
shopt -s nocaseglob nocasematch
before="$(shopt -p; set +o)"

# The words offered for the command line "duoscope-cli WORDS...", the last being completed,
# one a line, sorted.
complete_words()
{
    COMP_WORDS=(duoscope-cli "$@")
    COMP_CWORD=$#
    # As readline has it: "=" is a word of its own, with no space around it in the line.
    local w previous=
    COMP_LINE=duoscope-cli
    for w in "$@"; do
        if [[ $w == = || $previous == = ]]; then COMP_LINE+=$w; else COMP_LINE+=" $w"; fi
        previous=$w
    done
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _duoscope_cli duoscope-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [[ ${#COMPREPLY[@]} -gt 0 ]] && printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
lines() { printf '%s\n' "$@" | sed '/^$/d' | sort -u; }

expect()
{
    local what=$1 want=$2 got=$3
    [[ $got == "$want" ]] || fail "$what: offers [$(echo $got)], the help says [$(echo $want)]"
}

mapfile -t commands < <("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[[ ${#commands[@]} -ge 8 ]] || fail "the help lists only: ${commands[*]}"
expect "the commands" "$(lines "${commands[@]}")" "$(complete_words '')"

for cmd in "${commands[@]}"; do
  help=$("$cli" "$cmd" --help)
  # "NAMES SYNTAX DESCRIPTION", split by the unit separator, for each option, from Qt's layout of the help.
  table=$(awk '
    function flush() { if (names != "") printf "%s\037%s\037%s\n", names, syntax, text }
    /^  -/ {
      flush(); names = ""; syntax = ""; text = $0
      line = $0; sub(/^  /, "", line)
      while (match(line, /^-[A-Za-z0-9?]*-?[a-z0-9-]*(, )?/)) {
        name = substr(line, 1, RLENGTH); sub(/, $/, "", name); names = names " " name
        line = substr(line, RLENGTH + 1)
      }
      if (match(line, /^ <[^>]*>/)) syntax = substr(line, 3, RLENGTH - 3)
      next
    }
    /^$/ || /^[A-Z]/ { flush(); names = ""; next }
    { text = text " " $0 }
    END { flush() }' <<<"$help")
  all=$(cut -d $'\037' -f1 <<<"$table" | tr ' ' '\n')
  expect "$cmd -" "$(lines $all)" "$(complete_words "$cmd" -)"
  expect "$cmd --" "$(lines $(grep -- '^--' <<<"$all"))" "$(complete_words "$cmd" --)"
  while IFS=$'\037' read -r names syntax text; do
    [[ -n $syntax ]] || continue
    for name in $names; do
      got=$(complete_words "$cmd" "$name" '')
      case $syntax in
        FILE)
          # A matrix is a text file; every other FILE is a picture.
          if [[ $name == --matrix ]]; then
            expect "$cmd $name" "$(lines IN2.JPG in.png notes.txt sub)" "$got"
          else
            expect "$cmd $name" "$(lines IN2.JPG in.png sub)" "$got"
          fi ;;
        DIR) expect "$cmd $name" sub "$got" ;;
        *'|'*)
          expect "$cmd $name" "$(lines $(tr '|' '\n' <<<"$syntax" | grep -E '^[a-z0-9][a-z0-9-]*$'))" "$got" ;;
        TYPE | LAYOUT | EXT)
          [[ -n $got ]] || fail "$cmd $name: no value offered"
          for value in $got; do
            grep -qE "(^|[^a-z-])$value([^a-z-]|$)" <<<"$text" ||
              fail "$cmd $name: offers $value, which its help does not name"
          done ;;
        *) expect "$cmd $name" "" "$got" ;;
      esac
      # The same after "=".
      [[ $name == --* ]] || continue
      got_eq=$(complete_words "$cmd" "$name" = '')
      [[ $got_eq == "$got" ]] || fail "$cmd $name=: offers [$(echo $got_eq)], not [$(echo $got)]"
    done
  done <<<"$table"
done

# The faults this completion once had, by name.
expect "--align's values" "$(lines auto none)" "$(complete_words anaglyph --align '')"
[[ $(complete_words split --) != *--pairs* ]] || fail "split offers --pairs"
expect "combine --offset" "" "$(complete_words combine --offset '')"
expect "a folder, as itself" "$(lines IN2.JPG in.png sub)" "$(complete_words info '')"
expect "a file of any case" "IN2.JPG" "$(complete_words info I)"

after="$(shopt -p; set +o)"
[[ $before == "$after" ]] || fail "the shell's options changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"

[[ $failures -eq 0 ]] || exit 1
echo "completion: ${#commands[@]} commands, their options and values as their help lists them"
