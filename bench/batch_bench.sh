#!/usr/bin/env bash
# Ten 16-megapixel NEFs converted by the real window (offscreen) and, in the same run, by the shell
# pipes a user would otherwise type: dcraw -c | cjpeg for JPEG, dcraw -c | convert for PNG.
# Prints, per round and as medians, the wall and processor seconds of each side (decoder included),
# their ratios, and the memory each side's encoder held.
#
#   bash bench/batch_bench.sh BUILD_DIR [ROUNDS [jpeg|png|both]]   e.g. bash bench/batch_bench.sh build-batch 3
#
# The inputs are made once (tools/make_nef.py from the D1 sample's picture) and kept in
# BUILD_DIR/bench-batch/in. On a shared, busy machine the processor seconds are the steadier figure.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "$1")
rounds=${2:-3}
which=${3:-both}
bin=$build/bin
source bench/camera_nef.sh
work=$build/bench-batch
files=10

cmake --build "$build" --target batch_bench >/dev/null

mkdir -p "$work/in"
make_camera_nef "$work/in/shot1.NEF"
for i in $(seq 2 $files); do cp -n "$work/in/shot1.NEF" "$work/in/shot$i.NEF"; done
inputs=("$work"/in/shot*.NEF)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Ours prints: seconds S cpu C idle_kb I peak_kb P complete 1
run_ours() {  # FORMAT_INDEX
  rm -rf "$work/ours" && mkdir -p "$work/ours"
  "$bin/batch_bench" "$1" "$work/ours" "${inputs[@]}" 2>/dev/null
}

# Theirs: one pipe per file in a shell loop, timed as a whole; each encoder's peak memory recorded.
pipe_loop='
kind=$1 out=$2
shift 2
for f in "$@"; do
  name=$(basename "$f" .NEF)
  if [ "$kind" = jpeg ]; then
    dcraw -c "$f" | /usr/bin/time -f %M -a -o "$out/kb" cjpeg -quality 100 >"$out/$name.jpg"
  else
    dcraw -c "$f" | /usr/bin/time -f %M -a -o "$out/kb" /usr/bin/convert ppm:- \
      -define png:compression-level=7 -define png:compression-filter=1 "$out/$name.png"
  fi
done'

# Prints: seconds S cpu C peak_kb P
run_theirs() {  # jpeg | png
  local out=$work/theirs
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -f "%e %U %S" -o "$out/time" bash -c "$pipe_loop" _ "$1" "$out" "${inputs[@]}"
  read -r wall user sys <"$out/time"
  echo "seconds $wall cpu $(echo "$user + $sys" | bc -l) peak_kb $(sort -n "$out/kb" | tail -n 1)"
}

report() {  # FORMAT_INDEX jpeg|png
  local ow=() oc=() om=() tw=() tc=() tm=()
  for r in $(seq 1 "$rounds"); do
    read -r _ s _ c _ idle _ peak _ _ < <(run_ours "$1")
    read -r _ t _ u _ k < <(run_theirs "$2")
    ow+=("$s"); oc+=("$c"); om+=($((peak - idle)))
    tw+=("$t"); tc+=("$u"); tm+=("$k")
    printf '  %s round %d: quorvane %.2f s wall, %.2f s cpu, +%d KB | pipe %.2f s wall, %.2f s cpu, encoder %d KB\n' \
      "$2" "$r" "$s" "$c" $((peak - idle)) "$t" "$u" "$k"
  done
  local mow moc mom mtw mtc mtm
  mow=$(printf '%s\n' "${ow[@]}" | median); moc=$(printf '%s\n' "${oc[@]}" | median)
  mom=$(printf '%s\n' "${om[@]}" | median)
  mtw=$(printf '%s\n' "${tw[@]}" | median); mtc=$(printf '%s\n' "${tc[@]}" | median)
  mtm=$(printf '%s\n' "${tm[@]}" | median)
  printf '%s medians: wall quorvane %.2f s / pipe %.2f s = %.3f; cpu quorvane %.2f s / pipe %.2f s = %.3f\n' \
    "$2" "$mow" "$mtw" "$(echo "$mow / $mtw" | bc -l)" "$moc" "$mtc" "$(echo "$moc / $mtc" | bc -l)"
  printf '%s memory: quorvane held %d KB beyond the idle window = %.2f bytes/pixel (one image is 4 bytes/pixel = %d KB); pipe encoder peak %d KB\n' \
    "$2" "$mom" "$(echo "$mom * 1024 / ($camera_width * $camera_height)" | bc -l)" $((camera_width * camera_height * 4 / 1024)) "$mtm"
}

echo "$files files of ${camera_width}x$camera_height, $rounds rounds, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$which" = png ] || report 0 jpeg
[ "$which" = jpeg ] || report 3 png
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
