#!/usr/bin/env bash
# What progress reports and Cancel cost on a large hide, through marrowvale-cmd.
#
#   bench/progress.sh [build-dir] [size-MiB] [runs]      (defaults: build 1024 7)
#
#   reporting  unlock + hide_file with "progress": true  vs  the same without,
#              run in pairs (each kind first in every other pair) and compared
#              pair by pair, so that a machine whose speed drifts moves both alike
#   cancel     time from writing {"cmd":"cancel"} to the hide's "cancelled"
#              answer, the cancel sent when a third of the file has been read
#
# Every hide starts from a fresh copy of the source with everything on disk;
# only the runner's own run is timed.
set -euo pipefail
build=${1:-build}
size_mib=${2:-1024}
runs=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/vault_work.sh"

python3 - "$cmd" "$work" "$unlock" "$runs" <<'PY'
import json, statistics, subprocess, sys, time
cmd, work, unlock, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
src = f"{work}/src.bin"

def prepare():
    subprocess.run(["sh", f"{work}/prepare-hide.sh"], check=True)

def hide(reported):
    request = {"cmd": "hide_file", "args": {"path": src}}
    if reported:
        request.update(id=1, progress=True)
    prepare()
    start = time.monotonic()
    out = subprocess.run([cmd], input=f"{unlock}\n{json.dumps(request)}\n", capture_output=True, text=True).stdout
    took = time.monotonic() - start
    lines = out.splitlines()
    assert '"ok"' in lines[-1], lines[-1]
    reports = sum('"progress"' in line for line in lines)
    assert (reports > 0) == reported, reports
    return took, reports

hide(True)  # warm-up
ratios, plain, reported, counts = [], [], [], []
for i in range(runs):
    # Each kind goes first in every other pair: neither gains from its place.
    if i % 2 == 0:
        a, _ = hide(False)
        b, n = hide(True)
    else:
        b, n = hide(True)
        a, _ = hide(False)
    plain.append(a); reported.append(b); counts.append(n); ratios.append(b / a)
print(f"progress reports: hide {statistics.median(plain):.3f} s, with {statistics.median(counts):.0f} reports "
      f"{statistics.median(reported):.3f} s; paired ratio median {statistics.median(ratios):.3f} "
      f"(min {min(ratios):.3f}, max {max(ratios):.3f}, {runs} pairs; limit 1.02)")

# Cancel: the runner reads on while the hide runs; the clock starts when the
# cancel line is written and stops at the hide's answer.
delays = []
for _ in range(runs):
    prepare()
    runner = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    runner.stdin.write(unlock + "\n")
    assert '"ok"' in runner.stdout.readline()
    runner.stdin.write(json.dumps({"id": 1, "progress": True, "cmd": "hide_file", "args": {"path": src}}) + "\n")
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
