#!/usr/bin/env bash
# The health check against the cipher's own speed, and a key change against a
# bare unlock, through marrowvale-cmd.
#
#   bench/vault_care.sh [build-dir] [size-MiB] [runs]      (defaults: build 1024 7)
#
#   check       unlock + check_vault  vs  unlock alone; the difference is the
#               check, over the vault's stored bytes, all in the page cache
#   openssl     `openssl speed -evp aes-256-gcm -bytes 8192`: one core, 8 KiB blocks
#   change_key  unlock + change_key  vs  unlock alone (the header is put back
#               before every run, so each run changes the same key)
#
# The vault holds one file of half the size and 1 MiB files for the other half.
set -euo pipefail
build=${1:-build}
size_mib=${2:-1024}
runs=${3:-7}
# shellcheck source=bench/cmd_env.sh
source "$(dirname "$0")/cmd_env.sh"
hide_mixed_vault "$size_mib"
cp "$vault/vault.json" "$work/header.json"

printf '%s\n' "$unlock" >"$work/unlock.jsonl"
printf '%s\n{"cmd":"check_vault","args":{}}\n' "$unlock" >"$work/check.jsonl"
printf '%s\n{"cmd":"change_key","args":{"old":"%s","new":"%s"}}\n' "$unlock" "$key" "$new_key" >"$work/change.jsonl"
answer=$("$cmd" <"$work/check.jsonl" | tail -1)
echo "$answer" | grep -q '"problems":\[\]' || { echo "the check found problems: $answer" >&2; exit 1; }
stored=$(echo "$answer" | sed 's/.*"bytes":\([0-9]*\).*/\1/')
cat "$vault"/files/* >/dev/null  # into the page cache

hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  -n unlock "$cmd <$work/unlock.jsonl" \
  -n unlock+check "$cmd <$work/check.jsonl" \
  --prepare "cp $work/header.json $vault/vault.json" -n unlock+change_key "$cmd <$work/change.jsonl"

openssl speed -mr -seconds 3 -bytes 8192 -evp aes-256-gcm 2>/dev/null >"$work/openssl.txt"

python3 - "$work/times.json" "$work/openssl.txt" "$stored" <<'PY'
import json, statistics, sys
runs = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
stored = int(sys.argv[3])
# "+F:<n>:<cipher>:<bytes per second at each block size>"
rate_line = next(l for l in open(sys.argv[2]) if l.startswith("+F:"))
openssl_rate = float(rate_line.strip().split(":")[-1])
check = runs["unlock+check"] - runs["unlock"]
change = runs["unlock+change_key"] - runs["unlock"]
rate = stored / check
print(f"check_vault: {stored / 2**20:.0f} MiB in {check:.3f} s = {rate / 1e6:.0f} MB/s")
print(f"openssl speed -evp aes-256-gcm, 8 KiB blocks, one core: {openssl_rate / 1e6:.0f} MB/s")
print(f"check / openssl: {rate / openssl_rate:.2f} (goal at least 0.80)")
print(f"unlock {runs['unlock'] * 1000:.0f} ms, unlock + change_key {runs['unlock+change_key'] * 1000:.0f} ms:"
      f" change_key adds {change * 1000:.0f} ms ({runs['unlock+change_key'] / runs['unlock']:.2f} x a bare unlock)")
PY
