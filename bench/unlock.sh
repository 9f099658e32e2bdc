#!/usr/bin/env bash
# Unlocking at the default key-derivation parameters (Argon2id, 64 MiB, 3 passes,
# 4 lanes) against the reference `argon2` tool deriving with the same parameters.
# The difference is everything unlock adds to the derivation: process start,
# reading the header, unwrapping the master key, opening the index. The ratio
# is printed beside its limit.
#   bench/unlock.sh [build-dir]
set -euo pipefail
build=${1:-build}
cmd=$(realpath "$build/marrowvale-cmd")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

key='correct horse battery staple'
printf '{"cmd":"create_vault","args":{"key":"%s"}}\n' "$key" | "$cmd" >/dev/null
printf '{"cmd":"unlock","args":{"key":"%s"}}\n' "$key" >"$work/unlock.jsonl"
printf '%s' "$key" >"$work/key.txt"
grep -q '{"ok":null}' < <("$cmd" <"$work/unlock.jsonl") || { echo "unlock failed" >&2; exit 1; }

hyperfine --warmup 2 --runs 15 --export-json "$work/result.json" \
  -n unlock "$cmd < $work/unlock.jsonl" \
  -n argon2 "argon2 somesalt16bytes -id -t 3 -k 65536 -p 4 -l 32 -r < $work/key.txt"
/usr/bin/python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
u, a = r["unlock"]["median"], r["argon2"]["median"]
limit = 1.05
print(f"median unlock {u*1000:.1f} ms, argon2 {a*1000:.1f} ms, ratio {u/a:.3f} (limit {limit})"
      + ("" if u / a <= limit else "  OVER"))
PY
