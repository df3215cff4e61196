# Sourced by the benchmarks: makes a 16-megapixel NEF at camera size from the D1 sample's picture.
#
#   make_camera_nef OUT.NEF     (once: an existing OUT.NEF is kept)

camera_width=4928
camera_height=3264

make_camera_nef() {
  local nef=$1
  [ -f "$nef" ] && return
  local scratch samples
  samples=$(realpath ../shared/samples)
  scratch=$(mktemp -d)
  echo "making a ${camera_width}x$camera_height NEF ..."
  dcraw -T -c "$samples/real/nikon-d1.NEF" >"$scratch/d1.tiff"
  /usr/bin/python3 -c "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])" \
    "$scratch/d1.tiff" "$scratch/d1.png"
  /usr/bin/python3 ../shared/tools/make_nef.py "$scratch/d1.png" "$nef" $camera_width $camera_height
  rm -rf "$scratch"
}
