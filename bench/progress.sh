#!/usr/bin/env bash
# What progress reports and Cancel cost on a large hide, through marrowvale-cmd.
#
#   bench/progress.sh [build-dir] [size-MiB] [runs]      (defaults: build 1024 5)
#
#   reporting  unlock + hide_file with "progress": true  vs  the same without
#   cancel     time from writing {"cmd":"cancel"} to the hide's "cancelled"
#              answer, the cancel sent when a third of the file has been read
#
# Every hide starts from a fresh copy of the source with everything on disk.
set -euo pipefail
build=${1:-build}
size_mib=${2:-1024}
runs=${3:-5}
cmd=$(realpath "$build/marrowvale-cmd")
work=$(mktemp -d "${TMPDIR:-/tmp}/mv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
files=$XDG_DATA_HOME/com.ostrinaworks.app/vault/files

key='correct horse battery staple'
unlock=$(printf '{"cmd":"unlock","args":{"key":"%s"}}' "$key")
printf '{"cmd":"create_vault","args":{"key":"%s"}}\n' "$key" | "$cmd" >/dev/null
printf '%s\n{"cmd":"hide_file","args":{"path":"%s"}}\n' "$unlock" "$work/src.bin" >"$work/plain.jsonl"
printf '%s\n{"id":1,"progress":true,"cmd":"hide_file","args":{"path":"%s"}}\n' "$unlock" "$work/src.bin" \
  >"$work/reported.jsonl"

echo "writing a ${size_mib} MiB file of random bytes" >&2
head -c $((size_mib << 20)) /dev/urandom >"$work/master.bin"
printf 'rm -f "%s"/*.vq "%s"/*.part\ncp "%s" "%s"\nsync\n' "$files" "$files" "$work/master.bin" "$work/src.bin" \
  >"$work/prepare.sh"

hyperfine --runs "$runs" --export-json "$work/times.json" \
  --prepare "sh $work/prepare.sh" -n hide "$cmd <$work/plain.jsonl" \
  --prepare "sh $work/prepare.sh" -n hide+progress "$cmd <$work/reported.jsonl"

python3 - "$work/times.json" <<'PY'
import json, statistics, sys
runs = {r["command"]: r["times"] for r in json.load(open(sys.argv[1]))["results"]}
plain, reported = statistics.median(runs["hide"]), statistics.median(runs["hide+progress"])
print(f"progress reports: hide {plain:.3f} s, with reports {reported:.3f} s, ratio {reported / plain:.3f} (limit 1.02)")
PY

# Cancel: the runner reads on while the hide runs; the clock starts when the
# cancel line is written and stops at the hide's answer.
python3 - "$cmd" "$work" "$unlock" "$runs" <<'PY'
import json, statistics, subprocess, sys, time
cmd, work, unlock, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
delays = []
for _ in range(runs):
    subprocess.run(["sh", f"{work}/prepare.sh"], check=True)
    runner = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    runner.stdin.write(unlock + "\n")
    assert '"ok"' in runner.stdout.readline()
    runner.stdin.write(json.dumps({"id": 1, "progress": True, "cmd": "hide_file",
                                   "args": {"path": f"{work}/src.bin"}}) + "\n")
    sent = None
    while True:
        line = json.loads(runner.stdout.readline())
        if sent is None and "progress" in line and line["progress"]["done"] * 3 >= line["progress"]["total"]:
            sent = time.monotonic()
            runner.stdin.write('{"id":2,"cmd":"cancel"}\n')
        if line.get("id") == 1:
            assert "err" in line, line
            delays.append(time.monotonic() - sent)
            break
    runner.stdin.close()
    runner.wait()
print(f"cancel to answer: median {statistics.median(delays) * 1000:.0f} ms, "
      f"max {max(delays) * 1000:.0f} ms over {runs} runs (limit 300 ms)")
PY
