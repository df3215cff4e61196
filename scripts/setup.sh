#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need, only when some are missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev
  libtiff-dev libjpeg62-turbo-dev libpng-dev libgif-dev zlib1g-dev
  libgtest-dev
  dcraw
  clang libclang-rt-14-dev
  libjpeg-turbo-progs imagemagick
  python3-numpy python3-pil
  xvfb xauth x11-apps fonts-wine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
