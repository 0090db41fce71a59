#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages as a reader sees them at 80 columns: man renders them without a warning
# and with no line wider than the terminal; duoscope-cli's page has a subsection for each
# command with each of its options as a tagged paragraph, and both pages have EXAMPLES.
#   manpage_check.sh DUOSCOPE-CLI PAGE...
set -uo pipefail
cli=$1
shift
command -v man >/dev/null || { echo "no man: ./scripts/deps.sh test installs man-db"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for page in "$@"; do
  [[ -f $page ]] || { fail "no page $page"; continue; }
  err=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $err ]] || fail "$page: man warns: $err"
  wide=$(MANWIDTH=80 man -l "$page" 2>/dev/null | awk 'length > 80 { print length ": " $0 }')
  [[ -z $wide ]] || fail "$page: lines over 80 columns:"$'\n'"$wide"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^EXAMPLES$' || fail "$page has no EXAMPLES"
done
cli_page=$(printf '%s\n' "$@" | grep 'duoscope-cli\.1$')
rendered=$(MANWIDTH=80 man -l "$cli_page" 2>/dev/null)
while read -r command; do
  grep -q "^\.SS $command\$" "$cli_page" || fail "no subsection for $command"
  # Each option of the command's help, at the start of its own line of the command's part.
  part=$(awk -v c="   $command" '$0 == c { on = 1; next } /^   [a-z]+$/ { on = 0 } on' <<<"$rendered")
  while read -r option; do
    grep -qE "^       $option(,| |$)" <<<"$part" || fail "$command: $option is no tagged paragraph"
  done < <("$cli" "$command" --help | sed -n -E 's/^  ((-[A-Za-z0-9], )?--[a-z0-9-]+).*/\1/p')
done < <("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[[ $failures -eq 0 ]] || exit 1
echo "manual pages: no warning, 80 columns, every command and option"
