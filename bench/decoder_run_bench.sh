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
samples=$(realpath ../shared/samples)
make_nef=$(realpath ../shared/tools/make_nef.py)
work=$build/bench-decoder
width=4928
height=3264

cmake --build "$build" --target decoder_run_bench >/dev/null

mkdir -p "$work"
nef=$work/shot-${width}x$height.NEF
if [ ! -f "$nef" ]; then
  echo "making a ${width}x$height NEF ..."
  cp "$samples/real/nikon-d1.NEF" "$work/d1.NEF"
  dcraw -T "$work/d1.NEF"
  /usr/bin/python3 -c "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])" \
    "$work/d1.tiff" "$work/d1.png"
  /usr/bin/python3 "$make_nef" "$work/d1.png" "$nef" $width $height
fi

echo "$(basename "$nef") ($(stat -c %s "$nef") bytes), $rounds rounds, $(nproc) cores"
TMPDIR=$work "$build/bin/decoder_run_bench" "$nef" "$rounds"
