#!/usr/bin/env bash
# First thumbnail and preview of large photographs, decryption and sealing
# included, against vipsthumbnail making the same size and quality; and a
# thumbnail served from its sealed file after an unlock. Each ratio is printed
# beside its limit.
#   bench/media/media.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
tool=$build/bench/media/media_tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Photograph stand-ins: fractal clouds with fine grain, as a camera writes them;
# 8 bits a sample in every format.
photo() {  # SIZE FILE [extra convert options]
  local size=$1 file=$2
  shift 2
  convert -seed 7 -size "$size" plasma:fractal -attenuate 0.15 +noise Gaussian -depth 8 "$@" "$file"
}
jpegs=(4000x3000 6000x4000)
for size in "${jpegs[@]}"; do
  photo "$size" "$work/photo-$size.jpg" -sampling-factor 2x2 -quality 92
done
# A 24 MP PNG (deflate, as image editors save) and a 20 MP uncompressed TIFF (as
# cameras and scanners write).
photo 6000x4000 "$work/photo-6000x4000.png"
photo 5472x3648 "$work/photo-5472x3648.tif" -compress none
pictures=("${jpegs[@]/%/.jpg}" 6000x4000.png 5472x3648.tif)
for name in "${pictures[@]}"; do
  "$tool" prepare "$work/photo-$name" "$work/vault-$name"
done
ls -l "$work"/photo-* | awk '{print $5, $NF}'

# name -> limit of its ratio against vipsthumbnail; no entry, reported only.
declare -A limit=([thumbnail-6000x4000.jpg]=0.5 [preview-4000x3000.jpg]=0.6 [preview-6000x4000.jpg]=0.6)
results=()
for name in "${pictures[@]}"; do
  img=$work/photo-$name
  vault=$work/vault-$name
  thumb=$vault/files/*.thumb
  hyperfine --warmup 3 --runs 20 --export-json "$work/thumbnail-$name.json" \
    --prepare "rm -f $thumb" \
    -n "thumbnail $name" "$tool thumbnail $vault" \
    -n "vipsthumbnail -s 320 $name" "vipsthumbnail $img -s 320 -o $work/t.jpg[Q=82,strip,subsample-mode=off]"
  results+=("thumbnail-$name:${limit[thumbnail-$name]:-}")
  [[ $name == *.jpg ]] || continue
  hyperfine --warmup 2 --runs 15 --export-json "$work/preview-$name.json" \
    -n "preview $name" "$tool preview $vault" \
    -n "vipsthumbnail -s 2400 $name" "vipsthumbnail $img -s 2400 -o $work/p.jpg[Q=90,strip,subsample-mode=off]"
  "$tool" thumbnail "$vault" >/dev/null
  hyperfine --warmup 3 --runs 30 --export-json "$work/cached-$name.json" \
    -n "cached thumbnail $name" "$tool thumbnail $vault"
  results+=("preview-$name:${limit[preview-$name]:-}" "cached-$name:")
done

/usr/bin/python3 - "$work" "${results[@]}" <<'PY'
import json, sys
work = sys.argv[1]
for item in sys.argv[2:]:
    name, limit = item.split(":")
    rs = json.load(open(f"{work}/{name}.json"))["results"]
    ours = rs[0]
    line = f'{ours["command"]:<30} median {ours["median"]*1000:7.1f} ms'
    if len(rs) > 1:
        peer = rs[1]
        ratio = ours["median"] / peer["median"]
        line += f'   {peer["command"]:<34} {peer["median"]*1000:7.1f} ms   ratio {ratio:.2f}'
        if limit:
            line += f' (limit {limit}){"" if ratio <= float(limit) else "  OVER"}'
    print(line)
PY
