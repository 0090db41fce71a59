#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Duoscope needs to build (and, with "test", to test; with
# "fuzz", to fuzz), skipping those already there. Uses sudo when not run as root.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libjpeg62-turbo-dev libbenchmark-dev fonts-dejavu-core)
# The PNG, TIFF and WebP readers.
packages+=(libpng-dev libtiff-dev libwebp-dev)
# The HEIC and AVIF reader: libheif with its HEVC (libde265) and AV1 (dav1d, aom) decoders;
# its encoders (x265, aom) make the tests' files.
packages+=(libheif-dev)
# duoscope-cli: OpenCV's imgproc (phase correlation of the offset estimate).
packages+=(libopencv-imgproc-dev)
# Animated GIFs and WebPs (the wiggle) are written through giflib and libwebp's libwebpmux.
packages+=(libgif-dev libwebp-dev)
# The manual pages are made from the programs' own help at build time.
packages+=(help2man)
# The Debian package (cmake --build build --target package): its dependencies are read off
# the binaries by dpkg-shlibdeps.
packages+=(dpkg-dev)
# Metadata carried into outputs: zlib for PNG's compressed chunks, lcms2 for converting
# pictures with another colour profile to sRGB.
packages+=(zlib1g-dev liblcms2-dev)
# The stereo alignment (both programs): OpenCV's feature detection and matching.
packages+=(libopencv-features2d-dev)
if [[ "${1:-}" == test ]]; then
  # The style check of the code.
  packages+=(clang-format)
  # Qt's TIFF and WebP plugins: the tests read the readers' fixtures a second way.
  packages+=(qt6-image-formats-plugins)
  # The real-window check: an X server, a window manager, and tools to look at the screen.
  packages+=(xvfb openbox xdotool wmctrl x11-utils imagemagick)
  # The installed desktop entry is checked with desktop-file-validate.
  packages+=(desktop-file-utils)
  # The completion is tested on bash-completion's own helpers, which it is built on.
  packages+=(bash-completion)
  # The installed manual pages are rendered with man.
  packages+=(man-db)
  # ... and the AppStream metainfo with appstreamcli.
  packages+=(appstream)
  # scripts/package-test.sh: the package checked by lintian and installed into a fresh root.
  packages+=(lintian debootstrap)
  # bench/pipeline.sh: peak memory through /usr/bin/time.
  packages+=(time)
  # The stereo files written are read back by Pillow and exiftool too.
  packages+=(python3-pil libimage-exiftool-perl)
fi
if [[ "${1:-}" == fuzz ]]; then
  # fuzz/run.sh: clang with libFuzzer and the sanitizer runtimes.
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
