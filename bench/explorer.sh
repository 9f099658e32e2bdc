#!/usr/bin/env bash
# The explorer at 100,000 files in the real window: render time after list_files,
# scroll frame rate, the web process's memory, search latency over 1,000
# folders, and list_files against the vault's size. Prints each figure beside
# its limit. Not part of scripts/test.
#   bench/explorer.sh            (BENCH_FILES=100000 BENCH_RUNS=5 by default)
# Builds and runs like scripts/e2e (build-e2e, Xvfb); the runner comes from build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runner=${MARROWVALE_CMD:-$root/build/marrowvale-cmd}
[ -x "$runner" ] || { echo "explorer.sh: build $runner first (cmake --build build)" >&2; exit 1; }
export MARROWVALE_CMD=$runner
exec scripts/e2e ../../bench/explorer/window_bench.js
