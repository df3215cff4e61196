#!/usr/bin/env bash
# The per-file working steps of a conversion (copy into the private temporary folder + RunDecoder)
# against `dcraw -T` on the same 16-megapixel NEF run directly, in turn, in one run.
#
#   bash bench/decoder_run_bench.sh BUILD_DIR [ROUNDS]      e.g. bash bench/decoder_run_bench.sh build-platform 7
#
# The NEF is made once (tools/make_nef.py from the D1 sample's picture) and kept in
# BUILD_DIR/bench-decoder; the working files go to a private folder there too.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "$1")
rounds=${2:-7}
source bench/camera_nef.sh
work=$build/bench-decoder

cmake --build "$build" --target decoder_run_bench >/dev/null

mkdir -p "$work"
nef=$work/shot-${camera_width}x$camera_height.NEF
make_camera_nef "$nef"

echo "$(basename "$nef") ($(stat -c %s "$nef") bytes), $rounds rounds, $(nproc) cores"
TMPDIR=$work "$build/bin/decoder_run_bench" "$nef" "$rounds"
