#!/usr/bin/env python3
"""Peak resident size (KiB) of marrowvale-cmd during the last request of a file.

   peak_during.py CMD REQUESTS.jsonl

Sends every request but the last, resets the process's peak resident size
(writing 5 to /proc/PID/clear_refs), sends the last request and prints the peak
(VmHWM) reached while it ran. The earlier requests' memory (the key derivation
of an unlock) is thus left out."""
import subprocess
import sys


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise SystemExit(f"no {field} for {pid}")


def main():
    cmd, requests = sys.argv[1], open(sys.argv[2]).read().splitlines()
    proc = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    for line in requests[:-1]:
        proc.stdin.write(line + "\n")
        proc.stdin.flush()
        if '"ok"' not in proc.stdout.readline():
            raise SystemExit("an earlier request failed")
    with open(f"/proc/{proc.pid}/clear_refs", "w") as clear:
        clear.write("5")
    proc.stdin.write(requests[-1] + "\n")
    proc.stdin.flush()
    answer = proc.stdout.readline()
    peak = status_kib(proc.pid, "VmHWM")
    proc.stdin.close()
    proc.wait()
    if '"ok"' not in answer:
        raise SystemExit("the measured request failed: " + answer.strip())
    print(peak)


main()
