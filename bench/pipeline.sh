#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole pipeline of one anaglyph, file to file, against the tool a user would pick
# instead: duoscope-cli against ImageMagick's composite, on a right and a left 6000 x 4000
# JPEG that the script makes. Five runs each, interleaved; medians of the wall time and of
# the peak resident memory (from /usr/bin/time -v). Both outputs must be the same anaglyph,
# pixel for pixel. Before that, a 12000 x 8000 pair, which stock ImageMagick refuses. In the
# same runs, interleaved, the floor (bench/floor.cpp: libjpeg-turbo alone, both decodes on two
# threads, one anaglyph pass, one JPEG encode or BMP write) makes the same BMP, byte for byte,
# and the same anaglyph as a JPEG, and duoscope-cli's medians are held against its medians.
#
#   bench/pipeline.sh [BUILD_DIR]        (default: build; the program is built first)
#   RUNS=5 LARGE=1 bench/pipeline.sh     (LARGE=0 skips the 12000 x 8000 pair)
#
# It prints the peak memory of both sizes and the time against the floor, each with its goal;
# the last line printed is the result:
#   pipeline 6000x4000: duoscope X s, imagemagick Y s, ratio R, peak duoscope A MB, imagemagick B MB, floor ratio F
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-5}
large=${LARGE:-1}
composite=/usr/bin/composite
convert=/usr/bin/convert
compare=/usr/bin/compare
for tool in "$composite" "$convert" "$compare" /usr/bin/time; do
  [[ -x $tool ]] || { echo "pipeline.sh: $tool is missing (scripts/deps.sh test installs it)" >&2; exit 1; }
done

cmake --build "$build" --target duoscope-cli duoscope_floor >/dev/null
cli=$build/cli/duoscope-cli
floor=$build/bench/duoscope_floor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Two eyes with the detail and the file size of camera pictures: a smooth scene enlarged,
# with grain; the left eye is the scene seen 8 columns further right.
"$convert" -size 600x400 -seed 1 plasma:fractal -resize 6080x4000! -attenuate 0.6 +noise Gaussian scene.ppm
"$convert" scene.ppm -crop 6000x4000+0+0 +repage -quality 92 right.jpg
"$convert" scene.ppm -crop 6000x4000+8+0 +repage -modulate 100,95 -quality 92 left.jpg
rm scene.ppm

# Runs one command under /usr/bin/time; prints "seconds peak-kB".
measure() {
  /usr/bin/time -v -o time.txt "$@" >/dev/null 2>cmd.err || { cat cmd.err >&2; return 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /Maximum resident set size/ { kb = $2 }
              END { printf "%.3f %d\n", s, kb }' time.txt
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [[ $large == 1 ]]; then
  # 12000 x 8000 eyes, made by the tool itself (ImageMagick's own limits forbid making
  # them): each 6000 x 4000 picture beside the other, one of them 4000 rows down.
  "$cli" combine right.jpg left.jpg --dy 4000 -o big_right.jpg --quality 92
  "$cli" combine left.jpg right.jpg --dy 4000 -o big_left.jpg --quality 92
  read -r s kb < <(measure "$cli" anaglyph big_right.jpg big_left.jpg --offset 8,0 --glasses cyan-red --keep-frame -o big.bmp)
  echo "large 12000x8000: duoscope $s s, peak $((kb / 1024)) MB, output $("$cli" info big.bmp | sed 's/.*: //')"
  read -r fs fkb < <(measure "$floor" big_right.jpg big_left.jpg 8 0 big_floor.bmp)
  cmp -s big.bmp big_floor.bmp || { echo "pipeline.sh: the 12000 x 8000 anaglyph differs from the floor's" >&2; exit 1; }
  echo "peak 12000x8000: duoscope $((kb / 1024)) MB (goal <= 160), floor $((fkb / 1024)) MB in $fs s"
  rm -f big_floor.bmp
  if /usr/bin/time -v -o time.txt "$composite" -stereo +8+0 big_left.jpg big_right.jpg big_im.bmp >/dev/null 2>cmd.err; then
    echo "large 12000x8000: imagemagick made it too"
  else
    echo "large 12000x8000: imagemagick refused: $(head -n1 cmd.err)"
  fi
  rm -f big_right.jpg big_left.jpg big.bmp big_im.bmp
fi

: >duo.txt
: >im.txt
: >duo_jpg.txt
: >floor.txt
: >floor_jpg.txt
for ((i = 1; i <= runs; i++)); do
  measure "$cli" anaglyph right.jpg left.jpg --offset 8,0 --glasses cyan-red --keep-frame -o out.bmp >>duo.txt
  measure "$floor" right.jpg left.jpg 8 0 floor.bmp >>floor.txt
  measure "$cli" anaglyph right.jpg left.jpg --offset 8,0 --glasses cyan-red --keep-frame -o out.jpg >>duo_jpg.txt
  measure "$floor" right.jpg left.jpg 8 0 floor.jpg >>floor_jpg.txt
  # composite takes red from its second file and shifts it; with left.jpg first it makes
  # the anaglyph duoscope makes (red from right.jpg, green and blue from left.jpg read 8
  # columns on), on a frame 8 columns wider at the left.
  measure "$composite" -stereo +8+0 left.jpg right.jpg out_im.bmp >>im.txt
done

"$convert" out_im.bmp -crop 5992x4000+8+0 +repage out_im_cut.bmp
differ=$("$compare" -metric AE out.bmp out_im_cut.bmp null: 2>&1 || true)
if [[ $differ != 0 ]]; then
  echo "pipeline.sh: the two anaglyphs differ in $differ pixels" >&2
  exit 1
fi

cmp -s out.bmp floor.bmp || { echo "pipeline.sh: the anaglyph differs from the floor's" >&2; exit 1; }
differ=$("$compare" -metric AE out.jpg floor.jpg null: 2>&1 || true)
[[ $differ == 0 ]] || { echo "pipeline.sh: the JPEG anaglyph differs from the floor's in $differ pixels" >&2; exit 1; }

duo_s=$(cut -d' ' -f1 duo.txt | median)
im_s=$(cut -d' ' -f1 im.txt | median)
duo_mb=$(cut -d' ' -f2 duo.txt | median | awk '{ printf "%d", $1 / 1024 }')
im_mb=$(cut -d' ' -f2 im.txt | median | awk '{ printf "%d", $1 / 1024 }')
ratio=$(awk -v a="$duo_s" -v b="$im_s" 'BEGIN { printf "%.2f", a / b }')
duo_jpg_s=$(cut -d' ' -f1 duo_jpg.txt | median)
duo_jpg_mb=$(cut -d' ' -f2 duo_jpg.txt | median | awk '{ printf "%d", $1 / 1024 }')
floor_s=$(cut -d' ' -f1 floor.txt | median)
floor_jpg_s=$(cut -d' ' -f1 floor_jpg.txt | median)
floor_mb=$(cut -d' ' -f2 floor.txt | median | awk '{ printf "%d", $1 / 1024 }')
floor_ratio=$(awk -v a="$duo_s" -v b="$floor_s" 'BEGIN { printf "%.2f", a / b }')
floor_jpg_ratio=$(awk -v a="$duo_jpg_s" -v b="$floor_jpg_s" 'BEGIN { printf "%.2f", a / b }')
echo "peak 6000x4000: duoscope $duo_mb MB to BMP, $duo_jpg_mb MB to JPEG (goal <= 80), floor $floor_mb MB"
echo "floor 6000x4000: BMP $floor_s s, JPEG $floor_jpg_s s; duoscope BMP $duo_s s (ratio $floor_ratio), JPEG $duo_jpg_s s (ratio $floor_jpg_ratio); goal <= 1.2"
echo "pipeline 6000x4000: duoscope $duo_s s, imagemagick $im_s s, ratio $ratio, peak duoscope $duo_mb MB, imagemagick $im_mb MB, floor ratio $floor_ratio"
