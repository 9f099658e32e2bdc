#!/usr/bin/env bash
# Every speed target of hiding, restoring, pictures and unlocking in one run,
# each ratio printed beside its limit (and "OVER" where it is passed):
#   bench/files.sh   hiding and restoring 1 GiB and 4 GiB against cp+sync and age+sync
#   bench/media/media.sh   thumbnails and previews against vipsthumbnail
#   bench/unlock.sh  unlock against the argon2 tool
#   bench/speed.sh [build-dir] [runs]      (defaults: build 3; about 15 minutes)
# Run on a quiet machine, or compare two builds in pairs: this one's disk moves
# by tens of percent from run to run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runs=${2:-3}
echo "== hiding and restoring"
bash "$here/files.sh" "$build" 1024,4096 "$runs" | grep -v '^ *$'
echo "== pictures"
bash "$here/media/media.sh" "$build"
echo "== unlock"
bash "$here/unlock.sh" "$build"
