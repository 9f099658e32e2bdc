#!/usr/bin/env bash
# Hiding and restoring a large file through marrowvale-cmd, against the plain
# copies a user could make instead, and the peak memory of hiding.
#
#   bench/files.sh [build-dir] [sizes-MiB] [runs]     (defaults: build 1024,4096 5)
#
#   hide     unlock + hide_file of the file      vs  cp FILE DEST && sync
#                                                vs  age -r KEY -o DEST FILE && sync
#   restore  unlock + restore_file to a new path vs  cp FILE DEST && sync
#   memory   peak resident size hiding the file vs hiding 1 MiB
#   delete   rm of a synced file of that size, which hiding does at its end
#   floor    the CPU work hiding cannot avoid, from `openssl speed` on this
#            machine: SHA-256 of what is read and of what decrypts, an
#            AES-256-GCM seal and an open, spread over two cores
#
# Each size (a comma-separated list) gets its own work folder and line of
# figures, so that the cost per byte can be compared across sizes.
#
# Each marrowvale-cmd run starts a process and unlocks the vault (one key
# derivation); that cost is measured alone ("unlock") and subtracted to give the
# net figures. Every run starts from the same state: a fresh source copy, no
# blob from an earlier run, and nothing left unwritten (`sync` in the prepare
# step). The work folder is on the file system of $TMPDIR (default /tmp).
set -euo pipefail
build=${1:-build}
sizes=${2:-1024,4096}
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)

# Bytes per second of one core, from `openssl speed` on 16 KiB blocks.
speed_of() {
  openssl speed -seconds 1 -bytes 16384 "$@" 2>/dev/null |
    awk '/^(sha256|AES-256-GCM|aes-256-gcm)/ { v = $NF; sub(/k$/, "", v); printf "%.0f\n", v * 1000 }' | tail -1
}
sha_rate=$(speed_of -evp sha256)
seal_rate=$(speed_of -evp aes-256-gcm)
open_rate=$(speed_of -decrypt -evp aes-256-gcm)
echo "openssl speed, one core, 16 KiB blocks: sha256 $((${sha_rate%.*} / 1000000)) MB/s," \
  "aes-256-gcm seal $((${seal_rate%.*} / 1000000)) MB/s, open $((${open_rate%.*} / 1000000)) MB/s"

measure() {
size_mib=$1
. "$here/vault_work.sh"
printf '%s\n' "$unlock" >"$work/unlock.jsonl"
printf '%s\n{"cmd":"hide_file","args":{"path":"%s"}}\n' "$unlock" "$work/src.bin" >"$work/hide.jsonl"

head -c $((1 << 20)) /dev/urandom >"$work/small.bin"
age-keygen -o "$work/age.key" 2>/dev/null
recipient=$(age-keygen -y "$work/age.key")

# Before a restore: the file hidden in the vault, and the request naming its id.
cat >"$work/prepare-restore.sh" <<EOF
sh "$work/prepare-hide.sh"
id=\$("$cmd" <"$work/hide.jsonl" | sed -n '2s/.*"id":"\([0-9a-f]*\)".*/\1/p')
[ -n "\$id" ] || { echo "hiding failed" >&2; exit 1; }
printf '%s\n{"cmd":"restore_file","args":{"id":"%s","dest":"%s"}}\n' '$unlock' "\$id" "$work/restored.bin" >"$work/restore.jsonl"
sync
EOF

# Once, checked: the round trip gives the same bytes.
sh "$work/prepare-restore.sh"
grep -q '"ok":null' <(sed -n 2p <("$cmd" <"$work/restore.jsonl")) || { echo "restore failed" >&2; exit 1; }
cmp -s "$work/master.bin" "$work/restored.bin" || { echo "round trip differs" >&2; exit 1; }

hyperfine --runs "$runs" --export-json "$work/times.json" \
  --prepare true -n unlock "$cmd <$work/unlock.jsonl" \
  --prepare "sh $work/prepare-hide.sh" -n hide "$cmd <$work/hide.jsonl" \
  --prepare "sh $work/prepare-hide.sh" -n cp+sync "cp $work/master.bin $work/copy.bin && sync" \
  --prepare "sh $work/prepare-hide.sh" -n age+sync "age -r $recipient -o $work/copy.age $work/master.bin && sync" \
  --prepare "sh $work/prepare-restore.sh" -n restore "$cmd <$work/restore.jsonl" \
  --prepare "cp $work/master.bin $work/copy.bin && sync" -n delete "rm $work/copy.bin"

# Peak resident size of the whole process (unlocking included) ...
peak_kib() { /usr/bin/time -f %M "$cmd" <"$work/hide.jsonl" 2>&1 >/dev/null | tail -1; }
cp "$work/small.bin" "$work/src.bin"
small_total=$(peak_kib)
sh "$work/prepare-hide.sh"
large_total=$(peak_kib)
# ... and of hiding alone: the unlock's key derivation takes far more memory than
# hiding, so the peak is reset (clear_refs) once the vault is unlocked.
cp "$work/small.bin" "$work/src.bin"
small_hide=$(python3 "$here/peak_during.py" "$cmd" "$work/hide.jsonl")
sh "$work/prepare-hide.sh"
large_hide=$(python3 "$here/peak_during.py" "$cmd" "$work/hide.jsonl")

python3 - "$work/times.json" "$size_mib" "$small_total" "$large_total" "$small_hide" "$large_hide" \
  "$sha_rate" "$seal_rate" "$open_rate" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
small_total, large_total, small_hide, large_hide = (int(v) for v in sys.argv[3:7])
sha, seal, open_ = (float(v) for v in sys.argv[7:10])
hide, restore = r["hide"] - r["unlock"], r["restore"] - r["unlock"]
size_bytes = size << 20
floor = size_bytes * (2 / sha + 1 / seal + 1 / open_) / 2
def line(what, value, limit):
    print(f"  {what:<24} {value:5.2f}   (limit {limit}){'' if value <= limit else '   OVER'}")
print(f"{size} MiB, medians: unlock {r['unlock']:.3f} s, hide {r['hide']:.3f} s (net {hide:.3f}), "
      f"restore {r['restore']:.3f} s (net {restore:.3f}), cp+sync {r['cp+sync']:.3f} s, age+sync {r['age+sync']:.3f} s")
print(f"  CPU floor of hiding, two cores: {floor:.3f} s; hide net / floor {hide / floor:.2f}; "
      f"hide net per GiB {hide / size * 1024:.3f} s")
# Hiding ends by deleting the source, which neither peer does. On ext4 without a
# journal, mounted with `discard`, the blocks are trimmed as the last descriptor
# closes, and the process cannot end before that.
print(f"  deleting a file of this size (rm, part of hide): {r['delete']:.3f} s")
line("hide net / age+sync", hide / r["age+sync"], 1.0)
line("hide net / cp+sync", hide / r["cp+sync"], 1.3)
line("restore net / cp+sync", restore / r["cp+sync"], 1.0)
print(f"  peak RSS whole process: 1 MiB {small_total} KiB, {size} MiB {large_total} KiB, "
      f"growth {(large_total - small_total) / 1024:.1f} MiB")
line("hide_file RSS growth MiB", (large_hide - small_hide) / 1024, 16)
print(f"    (during hide_file: 1 MiB {small_hide} KiB, {size} MiB {large_hide} KiB)")
PY
}

# A subshell each: the work folder goes with it (vault_work.sh's trap).
for size in ${sizes//,/ }; do
  (measure "$size")
done
