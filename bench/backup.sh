#!/usr/bin/env bash
# Backing the vault up, through marrowvale-cmd, against copying the same files
# with cp -r and sync.
#
#   bench/backup.sh [build-dir] [size-MiB] [runs]      (defaults: build 512 5)
#
#   first        unlock + backup_vault into an empty folder  vs  unlock alone;
#                the difference is the backup, set beside
#   cp+sync      cp -r of the vault's folder to the same place, then sync
#   incremental  unlock + backup_vault with nothing new, over a vault of
#                10,000 small files (made by bench/vault's make-vault)  vs  unlock
#
# The first vault holds one file of half the size and 1 MiB files for the other
# half, as bench/vault_care.sh makes it. Each run of the first backup and of
# cp starts from an empty destination with the earlier one's pages synced.
set -euo pipefail
build=${1:-build}
size_mib=${2:-512}
runs=${3:-5}
# shellcheck source=bench/cmd_env.sh
source "$(dirname "$0")/cmd_env.sh"
make_vault=$(realpath "$build/bench/vault/make-vault")

# The vault of large files.
hide_mixed_vault "$size_mib"
printf '%s\n' "$unlock" >"$work/unlock.jsonl"
printf '%s\n{"cmd":"backup_vault","args":{"dest":"%s"}}\n' "$unlock" "$work/dest" >"$work/backup.jsonl"
"$cmd" <"$work/backup.jsonl" | tail -1 | grep -q '"copied"' || { echo "the backup failed" >&2; exit 1; }
stored=$(du -sb "$vault" | cut -f1)

hyperfine --warmup 1 --runs "$runs" --export-json "$work/first.json" \
  --prepare "rm -rf $work/dest $work/cp; sync" \
  -n unlock "$cmd <$work/unlock.jsonl" \
  -n unlock+backup "$cmd <$work/backup.jsonl" \
  -n cp+sync "cp -r $vault $work/cp && sync"

# The vault of 10,000 small files, backed up once before the runs.
export XDG_DATA_HOME=$work/many XDG_RUNTIME_DIR=$work/run-many
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
echo "making 10,000 files" >&2
"$make_vault" --files 10000 --key "$key" --blobs >/dev/null
printf '%s\n{"cmd":"backup_vault","args":{"dest":"%s"}}\n' "$unlock" "$work/many-dest" >"$work/again.jsonl"
"$cmd" <"$work/again.jsonl" | tail -1 | grep -q '"files":10000' || { echo "the small-file backup failed" >&2; exit 1; }
"$cmd" <"$work/again.jsonl" | tail -1 | grep -q '"copied":0' || { echo "a second run copied again" >&2; exit 1; }

hyperfine --warmup 1 --runs "$runs" --export-json "$work/again.json" \
  -n unlock "$cmd <$work/unlock.jsonl" \
  -n unlock+backup "$cmd <$work/again.jsonl"

python3 - "$work/first.json" "$work/again.json" "$stored" <<'PY'
import json, statistics, sys
def medians(path):
    return {r["command"]: statistics.median(r["times"]) for r in json.load(open(path))["results"]}
first, again = medians(sys.argv[1]), medians(sys.argv[2])
stored = int(sys.argv[3])
backup = first["unlock+backup"] - first["unlock"]
cp = first["cp+sync"]
print(f"first backup: {stored / 2**20:.0f} MiB in {backup:.3f} s = {stored / backup / 1e6:.0f} MB/s")
print(f"cp -r + sync: {cp:.3f} s = {stored / cp / 1e6:.0f} MB/s")
print(f"backup / cp+sync: {backup / cp:.2f} (goal at most 1.30)")
incremental = again["unlock+backup"] - again["unlock"]
print(f"incremental run, nothing new, 10,000 files: {incremental:.3f} s (goal at most 0.200)")
PY
