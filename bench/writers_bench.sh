#!/usr/bin/env bash
# The four writers (TIFF load + encode + write, through writer_bench) against the tools a user would
# reach for, on the same 4928 x 3264 TIFF as `dcraw -T` writes it, taking turns in one run:
#   JPEG  writer_bench jpeg (quality 100)  vs  cjpeg -quality 100 on the same pixels as PPM
#   PNG   writer_bench png                 vs  convert -define png:compression-level=7 -define png:compression-filter=1
#   BMP   writer_bench bmp                 vs  convert to BMP
#   GIF   writer_bench gif                 vs  convert -dither FloydSteinberg -colors 256
# Prints the median wall time, processor time (user + system) and peak memory (max RSS) of each
# side, and the ratio ours / theirs of the wall times. The PNG row is repeated with our writer held
# to one core (taskset), which shows what the bands on both cores win.
#
#   bash bench/writers_bench.sh BUILD_DIR [ROUNDS]      e.g. bash bench/writers_bench.sh build/release 5
#
# The inputs are made once (tools/make_nef.py from the D1 sample's picture, then dcraw -T) and kept
# in BUILD_DIR/bench-writers, with the outputs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "$1")
rounds=${2:-5}
source bench/camera_nef.sh
work=$build/bench-writers
convert=convert
[ -x /usr/bin/convert ] && convert=/usr/bin/convert

cmake --build "$build" --target writer_bench >/dev/null
bench=$build/bin/writer_bench

mkdir -p "$work"
tiff=$work/shot.tiff
ppm=$work/shot.ppm
if [ ! -f "$tiff" ] || [ ! -f "$ppm" ]; then
  echo "making a ${camera_width}x$camera_height TIFF ..."
  make_camera_nef "$work/shot.NEF"
  dcraw -T "$work/shot.NEF"
  "$convert" "$tiff" -depth 8 "$ppm"
fi

# "wall_seconds peak_kilobytes cpu_seconds" of one run of the command.
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ print $1, $2, $3 + $4 }' "$work/time"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# compare NAME TARGET "OUR COMMAND" "THEIR COMMAND"
compare() {
  local name=$1 target=$2 ours=$3 theirs=$4
  : >"$work/ours" && : >"$work/theirs"
  for ((i = 0; i < rounds; i++)); do
    measure $ours >>"$work/ours"
    measure $theirs >>"$work/theirs"
  done
  local ot tt op tp oc tc
  ot=$(cut -d' ' -f1 "$work/ours" | median)
  tt=$(cut -d' ' -f1 "$work/theirs" | median)
  op=$(cut -d' ' -f2 "$work/ours" | median)
  tp=$(cut -d' ' -f2 "$work/theirs" | median)
  oc=$(cut -d' ' -f3 "$work/ours" | median)
  tc=$(cut -d' ' -f3 "$work/theirs" | median)
  awk -v n="$name" -v ot="$ot" -v tt="$tt" -v op="$op" -v tp="$tp" -v oc="$oc" -v tc="$tc" -v t="$target" \
    'BEGIN { printf "%-10s %6.2f %6.2f %6.2fx %7s | %6.2f %6.2f | %5.0f %5.0f\n", n, ot, tt, ot / tt, t, oc, tc, op / 1024, tp / 1024 }'
}

echo "$(basename "$tiff") (${camera_width}x$camera_height, $(stat -c %s "$tiff") bytes), $rounds rounds, $(nproc) cores"
echo "medians, ours against the reference tool: wall seconds, ratio, processor seconds, peak MiB"
printf "%-10s %6s %6s %7s %7s | %6s %6s | %5s %5s\n" writer wall wall ratio target cpu cpu MiB MiB
printf "%-10s %6s %6s %7s %7s | %6s %6s | %5s %5s\n" "" ours theirs "" "" ours theirs ours theirs
compare JPEG "<= 1.5x" "$bench jpeg $tiff $work/ours.jpg" "cjpeg -quality 100 -outfile $work/theirs.jpg $ppm"
compare PNG "<= 0.8x" "$bench png $tiff $work/ours.png" \
  "$convert $tiff -define png:compression-level=7 -define png:compression-filter=1 $work/theirs.png"
compare "PNG 1 core" "" "taskset -c 0 $bench png $tiff $work/ours.png" \
  "$convert $tiff -define png:compression-level=7 -define png:compression-filter=1 $work/theirs.png"
compare BMP "<= 0.5x" "$bench bmp $tiff $work/ours.bmp" "$convert $tiff $work/theirs.bmp"
compare GIF "<= 0.5x" "$bench gif $tiff $work/ours.gif" "$convert $tiff -dither FloydSteinberg -colors 256 $work/theirs.gif"
