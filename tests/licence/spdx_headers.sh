#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails where ROOT/LICENSE is not the GPL version 3, and on every source file under ROOT
# whose first line (the second, after a shebang) is not an SPDX-License-Identifier line
# naming the project's licence. The files are found without git, so that a source tarball
# is checked as a checkout is. Build folders and the test corpora are data, not source; so
# are pictures and JSON, which has no comments.
#   spdx_headers.sh ROOT
set -euo pipefail
root=${1:?usage: spdx_headers.sh ROOT}
licence=GPL-3.0-or-later
cd "$root"

# The licence the lines name, in full beside them.
if ! grep -q '^ *GNU GENERAL PUBLIC LICENSE$' LICENSE 2>/dev/null || ! grep -q '^ *Version 3, 29 June 2007$' LICENSE; then
  echo "LICENSE does not hold the GNU General Public License, version 3" >&2
  exit 1
fi

bad=0
checked=0
while IFS= read -r -d '' file; do
  file=${file#./}
  first=
  IFS= read -r first <"$file" || true
  case $file in
    *.cpp | *.h | *.sh | *.bash | *.py | *.awk | *.cmake | CMakeLists.txt | */CMakeLists.txt) ;;
    *) [[ $first == '#!'* ]] || continue ;;
  esac
  checked=$((checked + 1))
  line=$first
  [[ $first == '#!'* ]] && line=$(sed -n 2p "$file")
  if [[ $line =~ ^(//|#)\ SPDX-License-Identifier:\ (.*)$ ]]; then
    if [[ ${BASH_REMATCH[2]} != "$licence" ]]; then
      echo "$file: SPDX-License-Identifier is ${BASH_REMATCH[2]}, not $licence" >&2
      bad=$((bad + 1))
    fi
  else
    echo "$file has no SPDX-License-Identifier line (add '# SPDX-License-Identifier: $licence'," \
      "or '// ...' in C++, as its first line, or its second after a shebang)" >&2
    bad=$((bad + 1))
  fi
done < <(find . \( -path ./.git -o -path './build*' -o -path ./out -o -path ./tests/data \) -prune \
  -o -type f -print0)

[[ $checked -gt 0 ]] || { echo "no source files found under $root" >&2; exit 1; }
[[ $bad -eq 0 ]] || { echo "$bad of $checked source files lack the licence line" >&2; exit 1; }
echo "$checked source files name $licence"
