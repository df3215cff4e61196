#!/usr/bin/env bash
# Configures and builds one flavour of the project: scripts/build.sh DIR [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$1
shift
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B "$dir" -DQUORVANE_WERROR="$werror" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
