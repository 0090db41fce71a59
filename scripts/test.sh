#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test twice: in a normal build (which also builds the
# benchmark) and in a build with AddressSanitizer and UndefinedBehaviorSanitizer. The
# builds are the presets "dev" and "asan" of CMakePresets.json; here warnings fail them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
# The code keeps its own style file: any C++ file that differs from .clang-format fails. The
# files are found without git, so that a source tarball and a machine without git test too.
find . \( -path ./.git -o -path './build*' -o -path ./out \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror
jobs=$(nproc)
# A test with no time limit of its own gets this one (duoscope_add_test gives each its own).
timeout=300

for preset in dev asan; do
  cmake --preset "$preset" -DDUOSCOPE_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --timeout "$timeout"
done
