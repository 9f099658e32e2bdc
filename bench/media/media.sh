#!/usr/bin/env bash
# First thumbnail and preview of large photographs, decryption and sealing
# included, against vipsthumbnail making the same size and quality; and a
# thumbnail served from its sealed file after an unlock.
#   bench/media/media.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
tool=$build/bench/media/media_tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Photographs stand-ins: fractal clouds with fine grain, as a camera writes them.
for size in 4000x3000 6000x4000; do
  convert -seed 7 -size "$size" plasma:fractal -attenuate 0.15 +noise Gaussian \
    -sampling-factor 2x2 -quality 92 "$work/photo-$size.jpg"
  "$tool" prepare "$work/photo-$size.jpg" "$work/vault-$size"
done
ls -l "$work"/photo-*.jpg | awk '{print $5, $NF}'

results=()
for size in 4000x3000 6000x4000; do
  img=$work/photo-$size.jpg
  vault=$work/vault-$size
  thumb=$vault/files/*.thumb
  hyperfine --warmup 3 --runs 20 --export-json "$work/thumb-$size.json" \
    --prepare "rm -f $thumb" \
    -n "thumbnail $size" "$tool thumbnail $vault" \
    -n "vipsthumbnail -s 320 $size" "vipsthumbnail $img -s 320 -o $work/t.jpg[Q=82,strip,subsample-mode=off]"
  hyperfine --warmup 2 --runs 15 --export-json "$work/preview-$size.json" \
    -n "preview $size" "$tool preview $vault" \
    -n "vipsthumbnail -s 2400 $size" "vipsthumbnail $img -s 2400 -o $work/p.jpg[Q=90,strip,subsample-mode=off]"
  "$tool" thumbnail "$vault" >/dev/null
  hyperfine --warmup 3 --runs 30 --export-json "$work/cached-$size.json" \
    -n "cached thumbnail $size" "$tool thumbnail $vault"
  results+=("$work/thumb-$size.json" "$work/preview-$size.json" "$work/cached-$size.json")
done

/usr/bin/python3 - "${results[@]}" <<'PY'
import json, sys
for path in sys.argv[1:]:
    rs = json.load(open(path))["results"]
    ours = rs[0]
    line = f'{ours["command"]:<28} median {ours["median"]*1000:7.1f} ms'
    if len(rs) > 1:
        peer = rs[1]
        line += f'   {peer["command"]:<30} {peer["median"]*1000:7.1f} ms   ratio {ours["median"]/peer["median"]:.2f}'
    print(line)
PY
