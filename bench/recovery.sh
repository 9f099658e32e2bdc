#!/usr/bin/env bash
# Recovering with a code against a key change, through marrowvale-cmd.
#
#   bench/recovery.sh [build-dir] [files] [runs]      (defaults: build 1000 7)
#
#   unlock             unlock alone
#   unlock+change_key  unlock, then change_key (the old key proves itself)
#   recover_with_code  recover_with_code alone, from the locked vault (the code
#                      proves itself, the index is opened to check it belongs
#                      to this vault, the new header is written)
# The header is put back before every timed run, so each run makes the same
# change. The vault holds `files` small files, so that its index is not empty.
set -euo pipefail
build=${1:-build}
files=${2:-1000}
runs=${3:-7}
cmd=$(realpath "$build/marrowvale-cmd")
work=$(mktemp -d "${TMPDIR:-/tmp}/mv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
vault=$XDG_DATA_HOME/com.ostrinaworks.app/vault

key='correct horse battery staple'
new_key='a new key for the bench'
unlock=$(printf '{"cmd":"unlock","args":{"key":"%s"}}' "$key")
mkdir "$work/src"
for i in $(seq 1 "$files"); do echo "file $i" >"$work/src/f$i.txt"; done
code=$({
  printf '{"cmd":"create_vault","args":{"key":"%s"}}\n' "$key"
  for f in "$work"/src/*; do printf '{"cmd":"hide_file","args":{"path":"%s"}}\n' "$f"; done
  echo '{"cmd":"create_recovery_key","args":{}}'
} | "$cmd" | tail -1 | sed 's/{"ok":"\(.*\)"}/\1/')
[[ $code =~ ^[2-9A-Z-]+$ ]] || { echo "no recovery code: $code" >&2; exit 1; }
cp "$vault/vault.json" "$work/header.json"

printf '%s\n' "$unlock" >"$work/unlock.jsonl"
printf '%s\n{"cmd":"change_key","args":{"old":"%s","new":"%s"}}\n' "$unlock" "$key" "$new_key" >"$work/change.jsonl"
printf '{"cmd":"recover_with_code","args":{"code":"%s","new":"%s"}}\n' "$code" "$new_key" >"$work/recover.jsonl"
"$cmd" <"$work/recover.jsonl" | grep -q '"ok":null' || { echo "recover_with_code failed" >&2; exit 1; }

hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  --prepare "cp $work/header.json $vault/vault.json" \
  -n unlock "$cmd <$work/unlock.jsonl" \
  -n unlock+change_key "$cmd <$work/change.jsonl" \
  -n recover_with_code "$cmd <$work/recover.jsonl"

python3 - "$work/times.json" <<'PY'
import json, statistics, sys
runs = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
print(f"unlock {runs['unlock'] * 1000:.0f} ms, unlock + change_key {runs['unlock+change_key'] * 1000:.0f} ms,"
      f" recover_with_code {runs['recover_with_code'] * 1000:.0f} ms"
      f" ({runs['recover_with_code'] / runs['unlock+change_key']:.2f} x unlock + change_key)")
PY
