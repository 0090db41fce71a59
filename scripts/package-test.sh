#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package, checks it with lintian (no error allowed) and installs it with
# apt-get into a copy of a fresh Debian 12 root, where it runs what a user runs first: both
# programs' --version, man duoscope-cli, the bash completion as bash-completion loads it and
# desktop-file-validate on the desktop entry; then removes the package and checks that its
# files went with it.
#   scripts/package-test.sh [BUILD_FOLDER]     (default build/, the preset dev)
# The root is made once with debootstrap and kept under ${XDG_CACHE_HOME:-~/.cache}, with the
# packages apt fetched for it, and each run works on a throwaway copy of it. Needs root (for
# debootstrap and chroot) and the network to the Debian mirror: DUOSCOPE_DEBIAN_MIRROR, by
# default deb.debian.org. Exits 77 (skipped) when it cannot be root.
set -euo pipefail
self=$(realpath "$0")
build=$(realpath -m "${1:-$(dirname "$self")/../build}")
cd "$(dirname "$self")/.."
mirror=${DUOSCOPE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm

if [[ $(id -u) -ne 0 ]]; then
  # Not waiting for a password that nobody types: sudo only when it asks none.
  sudo -n true 2>/dev/null || { echo "package-test.sh: needs root (chroot), skipped" >&2; exit 77; }
  exec sudo -n --preserve-env=XDG_CACHE_HOME,DUOSCOPE_DEBIAN_MIRROR HOME="$HOME" "$self" "$build"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $* ($SECONDS s)"; }

scripts/deps.sh test
step "package"
[[ -f $build/CMakeCache.txt ]] || cmake --preset dev >/dev/null
cmake --build "$build" --target package >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/duoscope_${version}_amd64.deb
[[ -f $deb ]] || fail "no package at $deb"

step "lintian"
status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$report" || true
[[ $status -eq 0 ]] && ! grep -q '^E:' <<<"$report" || fail "lintian reports errors on $deb"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/duoscope-debroot
pristine=$cache/root
if [[ ! -f $cache/complete ]]; then
  step "debootstrap $suite from $mirror into $pristine"
  rm -rf "$pristine"
  mkdir -p "$cache"
  # What the checks use, besides what the package itself brings: man, bash-completion's
  # loader and the desktop entry's validator.
  debootstrap --variant=minbase --include=man-db,bash-completion,desktop-file-utils \
    "$suite" "$pristine" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    fail "debootstrap failed: $(tail -5 "$cache/debootstrap.log")"
  touch "$cache/complete"
fi

step "a copy of the root"
work=$(mktemp -d "$cache/run.XXXXXX")
root=$work/root
cleanup() {
  mountpoint -q "$root/proc" 2>/dev/null && umount "$root/proc"
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$pristine" "$root"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq || fail "apt-get update in the root failed"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./tmp/$(basename "$deb")" \
  >"$work/install.log" 2>&1 || fail "apt-get install failed: $(tail -20 "$work/install.log")"
# The packages fetched stay in the cache for the next run's copy.
cp -n "$root"/var/cache/apt/archives/*.deb "$pristine/var/cache/apt/archives/" 2>/dev/null || true

step "checks"
out=$(in_root duoscope-cli --version) || fail "duoscope-cli --version failed: $out"
[[ $(head -1 <<<"$out") == "duoscope-cli $version" ]] || fail "duoscope-cli --version says: $out"
[[ $out == *"License GPLv3+: GNU GPL version 3 or later"* ]] || fail "duoscope-cli --version names no licence: $out"
# The window program's libraries all resolve in the root (there is no display: offscreen).
out=$(in_root env QT_QPA_PLATFORM=offscreen duoscope --version 2>&1) || fail "duoscope --version failed: $out"
[[ $out == *"$version"* ]] || fail "duoscope --version says: $out"

[[ $(in_root man -w duoscope-cli) == /usr/share/man/man1/duoscope-cli.1.gz ]] ||
  fail "man finds duoscope-cli's page at: $(in_root man -w duoscope-cli 2>&1)"
page=$(in_root env MANWIDTH=80 man duoscope-cli 2>"$work/man.err") || fail "man duoscope-cli failed: $(cat "$work/man.err")"
[[ $page == *"duoscope-cli - "* ]] || fail "man duoscope-cli shows no NAME line: $(head -5 <<<"$page")"
[[ $(in_root man -w duoscope) == /usr/share/man/man1/duoscope.1.gz ]] || fail "man finds no page for duoscope"

# Loaded by name, as bash-completion loads it when duoscope-cli is first completed.
out=$(in_root bash -c '. /usr/share/bash-completion/bash_completion && _completion_loader duoscope-cli;
                       complete -p duoscope-cli' 2>&1) || fail "the completion does not load: $out"
[[ $out == "complete -F "*" duoscope-cli" ]] || fail "the completion registers: $out"
out=$(in_root bash -c 'source /usr/share/bash-completion/completions/duoscope-cli && complete -p duoscope-cli' 2>&1) ||
  fail "sourcing the completion fails: $out"

out=$(in_root desktop-file-validate /usr/share/applications/duoscope.desktop 2>&1) ||
  fail "desktop-file-validate refuses the entry: $out"
[[ -z $out ]] || fail "desktop-file-validate warns: $out"

step "apt-get purge"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq duoscope >/dev/null 2>&1 || fail "apt-get purge failed"
for file in /usr/bin/duoscope /usr/bin/duoscope-cli /usr/share/doc/duoscope; do
  [[ ! -e $root$file ]] || fail "$file is left after the purge"
done
step "installed, run and removed in a fresh $suite root"
