#!/usr/bin/env bash
# quorvane-cli on ten 16-megapixel NEF files, against the same conversion by dcraw piped into cjpeg
# (JPEG) or ImageMagick (PNG) two files at a time with xargs -P2, and -j 2 against -j 1; all in
# turn, in one run, each the median of ROUNDS (wall time, and processor time of all processes).
# Then the peak memory of the converter per job.
#
#   bash bench/cli_bench.sh BUILD_DIR [ROUNDS]      e.g. bash bench/cli_bench.sh build/release 5
#
# The NEF files are made once (tools/make_nef.py from the D1 sample's picture) and kept in
# BUILD_DIR/bench-cli, with the outputs and the private temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "$1")
rounds=${2:-5}
source bench/camera_nef.sh
work=$build/bench-cli
cli=$build/bin/quorvane-cli
dcraw=$build/bin/dcraw
magick=$(command -v /usr/bin/convert || command -v convert)
files=10

cmake --build "$build" --target quorvane-cli >/dev/null

mkdir -p "$work/in"
make_camera_nef "$work/in/DSC_1.NEF"
for i in $(seq 2 $files); do cp -n "$work/in/DSC_1.NEF" "$work/in/DSC_$i.NEF"; done
export TMPDIR=$work

# "wall processor" seconds that a command takes, with a fresh output folder.
seconds() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/time -f "%e %U %S" -o "$work/time" bash -c "$(declare -f "$1"); $1" >/dev/null 2>&1
  awk '{ print $1, $2 + $3 }' "$work/time"
}

cli_jpeg_1() { "$cli" -q -j 1 -o "$work/out" "$work/in"; }
cli_jpeg_2() { "$cli" -q -j 2 -o "$work/out" "$work/in"; }
cli_png_2() { "$cli" -q -j 2 -f png -o "$work/out" "$work/in"; }
pipe_jpeg() {
  (cd "$work/in" && ls ./*.NEF | xargs -P2 -I{} sh -c "'$dcraw' -c {} | cjpeg -quality 100 > '$work/out/{}.jpg'")
}
pipe_png() {
  (cd "$work/in" && ls ./*.NEF | xargs -P2 -I{} sh -c "'$dcraw' -c {} | '$magick' ppm:- -define png:compression-level=7 \
     -define png:compression-filter=1 '$work/out/{}.png'")
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

export cli dcraw magick work
runs=(cli_jpeg_1 cli_jpeg_2 pipe_jpeg cli_png_2 pipe_png)
declare -A walls cpus
for round in $(seq "$rounds"); do
  for run in "${runs[@]}"; do
    read -r wall cpu < <(seconds $run)
    walls[$run]+="$wall "
    cpus[$run]+="$cpu "
  done
  echo "round $round: ${runs[*]}" >&2
done
declare -A med cpu
for run in "${runs[@]}"; do
  med[$run]=$(echo "${walls[$run]}" | tr ' ' '\n' | grep . | median)
  cpu[$run]=$(echo "${cpus[$run]}" | tr ' ' '\n' | grep . | median)
done

# The converter's own peak memory (VmHWM; its decoders are processes of their own), sampled while
# it converts two of the files. With two jobs it holds two pictures only while both write at once.
mkdir -p "$work/two"
ln -sf ../in/DSC_1.NEF "$work/two/DSC_1.NEF"
ln -sf ../in/DSC_2.NEF "$work/two/DSC_2.NEF"
peak_mb() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  "$cli" -q "$@" -o "$work/out" "$work/two" &
  local pid=$! peak=0 now
  while now=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null); do
    [ -n "$now" ] && [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.05
  done
  wait $pid
  echo $((peak / 1024))
}
peak_1=$(peak_mb -j 1)
peak_2=$(peak_mb -j 2)
peak_png=$(peak_mb -j 1 -f png)
peak_gif=$(peak_mb -j 1 -f gif)
decoder_peak=$( { /usr/bin/time -f %M "$dcraw" -c "$work/in/DSC_1.NEF" >/dev/null; } 2>&1 | tail -1)
bitmap_mb=$((camera_width * camera_height * 4 / 1048576))

ratio() { echo "scale=2; $1 / $2" | bc; }
echo
echo "$files NEF files of ${camera_width}x$camera_height, $rounds rounds, $(nproc) cores; medians in seconds (wall, processor)"
echo
echo "| what | quorvane-cli | reference | wall ratio |"
echo "|---|---|---|---|"
echo "| JPEG, -j 2 against -j 1 | ${med[cli_jpeg_2]} (${cpu[cli_jpeg_2]}) | ${med[cli_jpeg_1]} (${cpu[cli_jpeg_1]}) | $(ratio "${med[cli_jpeg_1]}" "${med[cli_jpeg_2]}")x faster |"
echo "| JPEG, -j 2 against dcraw -c \| cjpeg -quality 100, xargs -P2 | ${med[cli_jpeg_2]} (${cpu[cli_jpeg_2]}) | ${med[pipe_jpeg]} (${cpu[pipe_jpeg]}) | $(ratio "${med[cli_jpeg_2]}" "${med[pipe_jpeg]}")x its time |"
echo "| PNG, -j 2 against dcraw -c \| convert (level 7, filter 1), xargs -P2 | ${med[cli_png_2]} (${cpu[cli_png_2]}) | ${med[pipe_png]} (${cpu[pipe_png]}) | $(ratio "${med[cli_png_2]}" "${med[pipe_png]}")x its time |"
echo
echo "| peak memory of the converter process | MB |"
echo "|---|---|"
echo "| JPEG, -j 1 | $peak_1 |"
echo "| JPEG, -j 2 | $peak_2 |"
echo "| PNG, -j 1 | $peak_png |"
echo "| GIF, -j 1 | $peak_gif |"
echo "| one Bitmap of ${camera_width}x$camera_height | $bitmap_mb |"
echo "| one dcraw process (its own) | $((decoder_peak / 1024)) |"
