#!/usr/bin/env bash
# The whole pipeline of one anaglyph, file to file, against the tool a user would pick
# instead: duoscope-cli against ImageMagick's composite, on a right and a left 6000 x 4000
# JPEG that the script makes. Five runs each, interleaved; medians of the wall time and of
# the peak resident memory (from /usr/bin/time -v). Both outputs must be the same anaglyph,
# pixel for pixel. Before that, a 12000 x 8000 pair, which stock ImageMagick refuses.
#
#   bench/pipeline.sh [BUILD_DIR]        (default: build; the program is built first)
#   RUNS=5 LARGE=1 bench/pipeline.sh     (LARGE=0 skips the 12000 x 8000 pair)
#
# The last line printed is the result:
#   pipeline 6000x4000: duoscope X s, imagemagick Y s, ratio R, peak duoscope A MB, imagemagick B MB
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

cmake --build "$build" --target duoscope-cli >/dev/null
cli=$build/cli/duoscope-cli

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
  if /usr/bin/time -v -o time.txt "$composite" -stereo +8+0 big_left.jpg big_right.jpg big_im.bmp >/dev/null 2>cmd.err; then
    echo "large 12000x8000: imagemagick made it too"
  else
    echo "large 12000x8000: imagemagick refused: $(head -n1 cmd.err)"
  fi
  rm -f big_right.jpg big_left.jpg big.bmp big_im.bmp
fi

: >duo.txt
: >im.txt
for ((i = 1; i <= runs; i++)); do
  measure "$cli" anaglyph right.jpg left.jpg --offset 8,0 --glasses cyan-red --keep-frame -o out.bmp >>duo.txt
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

duo_s=$(cut -d' ' -f1 duo.txt | median)
im_s=$(cut -d' ' -f1 im.txt | median)
duo_mb=$(cut -d' ' -f2 duo.txt | median | awk '{ printf "%d", $1 / 1024 }')
im_mb=$(cut -d' ' -f2 im.txt | median | awk '{ printf "%d", $1 / 1024 }')
ratio=$(awk -v a="$duo_s" -v b="$im_s" 'BEGIN { printf "%.2f", a / b }')
echo "pipeline 6000x4000: duoscope $duo_s s, imagemagick $im_s s, ratio $ratio, peak duoscope $duo_mb MB, imagemagick $im_mb MB"
