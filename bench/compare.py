#!/usr/bin/env python3
"""Runs two commands in turn (ours, then the peer, RUNS times each), each
whole process under /usr/bin/time pinned with taskset to the given CPUs, and
prints the median CPU time (user + sys), wall time and peak resident memory
of each, the spread (lowest - highest) and the ratios peer / ours for the
times (above 1: ours is faster) and ours / peer for the memory.

usage: compare.py ROW RUNS CPUS OURS_COMMAND PEER_COMMAND
       (commands are shell command lines; their output is discarded)
Prints one line "ROW  cpu ... wall ... rss ..." per row after a table of
its runs when VERBOSE=1 is set.
"""
import os
import statistics
import subprocess
import sys
import tempfile


def measure(command, cpus):
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as out:
        full = ["taskset", "-c", cpus, "/usr/bin/time", "-o", out.name, "-f", "%e %U %S %M",
                "bash", "-c", command]
        done = subprocess.run(full, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(f"failed ({done.returncode}): {command}\n{done.stderr}")
        wall, user, system, rss = out.read().split()[-4:]
    return float(user) + float(system), float(wall), int(rss) / 1024.0


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    row, runs, cpus, ours, peer = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    results = {"ours": [], "peer": []}
    for _ in range(runs):  # in turn, so that both see the same machine load
        results["ours"].append(measure(ours, cpus))
        results["peer"].append(measure(peer, cpus))
    if os.environ.get("VERBOSE") == "1":
        for name, rows in results.items():
            for cpu, wall, rss in rows:
                print(f"  {row} {name}: cpu {cpu:.3f} s wall {wall:.3f} s rss {rss:.1f} MB")

    def column(name, index):
        return [r[index] for r in results[name]]

    def med(name, index):
        return statistics.median(column(name, index))

    def spread(name, index):
        values = column(name, index)
        return f"{min(values):.3f}-{max(values):.3f}"

    cpu_ratio = med("peer", 0) / med("ours", 0)
    wall_ratio = med("peer", 1) / med("ours", 1)
    rss_ratio = med("ours", 2) / med("peer", 2)
    print(f"{row}: cpu ours {med('ours', 0):.3f} s [{spread('ours', 0)}] peer {med('peer', 0):.3f} s "
          f"[{spread('peer', 0)}] ratio {cpu_ratio:.2f} | wall ours {med('ours', 1):.3f} s [{spread('ours', 1)}] "
          f"peer {med('peer', 1):.3f} s [{spread('peer', 1)}] ratio {wall_ratio:.2f} | peak rss ours "
          f"{med('ours', 2):.1f} MB peer {med('peer', 2):.1f} MB = {rss_ratio:.2f} x peer's")


if __name__ == "__main__":
    main()
