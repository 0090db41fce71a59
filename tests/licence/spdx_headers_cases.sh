#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence-line check against small trees, one per row: which files it must refuse, which
# it must pass, and which it must not look at.
#   spdx_headers_cases.sh CHECK_SCRIPT
set -euo pipefail
check=${1:?usage: spdx_headers_cases.sh CHECK_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

spdx_cpp='// SPDX-License-Identifier: GPL-3.0-or-later'
spdx_hash='# SPDX-License-Identifier: GPL-3.0-or-later'
# Each row: its name, the exit status wanted (0 pass, 1 refused), the file named in the
# refusal (or -), then PATH=CONTENT pairs of the tree (\n in CONTENT is a line break). Every
# tree starts with the GPL's title lines in LICENSE and a good main.cpp, so that neither is
# the reason unless the row says so.
rows=(
  "all named|0|-|CMakeLists.txt=$spdx_hash\nproject(x)|run.sh=#!/bin/sh\n$spdx_hash\necho"
  "header without the line|1|a.h|a.h=#pragma once"
  "line below the top|1|a.cpp|a.cpp=// What a.cpp does.\n$spdx_cpp"
  "second line without a shebang|1|s.sh|s.sh=echo\n$spdx_hash"
  "shebang then no line|1|tool|tool=#!/usr/bin/env python3\nprint(1)"
  "extensionless script named|0|-|tool=#!/usr/bin/env bash\n$spdx_hash"
  "another licence|1|lib/x.cpp|lib/x.cpp=// SPDX-License-Identifier: MIT"
  "CMake module and folder list|1|sub/CMakeLists.txt|sub/CMakeLists.txt=add_library(x)|m.cmake=$spdx_hash"
  "completion script|1|c/x.bash|c/x.bash=complete -F f x"
  "awk script|1|t.awk|t.awk={ print }"
  "build folders and corpora skipped|0|-|build/gen.cpp=int x;|build-asan/a.h=int y;|tests/data/c/seed.cpp=junk"
  "data files skipped|0|-|pic.jpg=not a script|notes.txt=plain|presets.json={}"
  "another licence text|1|LICENSE|LICENSE=MIT License"
)

failures=0
for row in "${rows[@]}"; do
  IFS='|' read -r -a cells <<<"$row"
  name=${cells[0]} want=${cells[1]} named=${cells[2]}
  tree=$work/tree
  rm -rf "$tree"
  mkdir -p "$tree"
  printf '%s\nint main() {}\n' "$spdx_cpp" >"$tree/main.cpp"
  printf '  GNU GENERAL PUBLIC LICENSE\n  Version 3, 29 June 2007\n' >"$tree/LICENSE"
  for file in "${cells[@]:3}"; do
    path=${file%%=*}
    mkdir -p "$(dirname "$tree/$path")"
    printf '%b\n' "${file#*=}" >"$tree/$path"
  done
  status=0
  out=$(bash "$check" "$tree" 2>&1) || status=$?
  if [[ $status != "$want" ]]; then
    echo "FAIL [$name]: exit $status, wanted $want: $out" >&2
    failures=$((failures + 1))
  elif [[ $named != - && $out != *"$named"* ]]; then
    echo "FAIL [$name]: the refusal does not name $named: $out" >&2
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]] || exit 1
echo "${#rows[@]} trees checked"
