#!/usr/bin/env bash
# Sets everything up, builds, and starts Quorvane.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/release/bin/quorvane "$@"
