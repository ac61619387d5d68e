#!/usr/bin/python3
"""Scanner walk against find, on the same warm tree (run by hand, not by CI).

    bench/scanner_walk.py [--files N] [--tree DIR] [--runs R]

Builds a tree of N files (200,000 by default) in a temporary folder (or in DIR/tree, reused
when it is already complete), warms it, then times in the same run, best of R:
  find    find DIR -type f -printf '%s %p\\n' > /dev/null
  walk    tovra_dashboard.file_scanner.scan_directories over DIR, every record taken
  script  the host's whole category scan (scripts/category_scan.py through python3 -I -B -u -c)
and prints entries per second of each, with the walk's and the script's share of find's speed.
Wall time and CPU time (user + system) are both shown: on a busy machine CPU time is the fairer
comparison.
"""
import argparse
import json
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "python"))
from tovra_dashboard.file_scanner import scan_directories  # noqa: E402

EXTENSIONS = ["txt", "log", "jpg", "zip", "dat", "pdf", "tmp", "mp3"]


def build_tree(root, files):
    """Builds the tree in root/tree (once: a marker beside it says it is complete)."""
    marker = os.path.join(root, "tree-%d.done" % files)
    tree = os.path.join(root, "tree")
    if os.path.exists(marker):
        return tree
    rng = random.Random(15)
    made = 0
    a = 0
    while made < files:
        for b in range(50):
            folder = os.path.join(tree, "d%03d" % a, "e%02d" % b)
            os.makedirs(folder, exist_ok=True)
            for c in range(min(100, files - made)):
                name = "file%03d.%s" % (c, rng.choice(EXTENSIONS))
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(b"x" * rng.randint(0, 64))
                made += 1
            if made >= files:
                break
        a += 1
    open(marker, "w").close()
    return tree


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def self_cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def time_find(tree):
    cpu0, t0 = children_cpu(), time.perf_counter()
    subprocess.run(["find", tree, "-type", "f", "-printf", "%s %p\n"], stdout=subprocess.DEVNULL,
                   check=True)
    return time.perf_counter() - t0, children_cpu() - cpu0


def time_walk(tree):
    cpu0, t0 = self_cpu(), time.perf_counter()
    count = 0
    for record in scan_directories([tree], [], progress_callback=None):
        count += 1
    return time.perf_counter() - t0, self_cpu() - cpu0, count


def time_script(tree):
    with open(os.path.join(ROOT, "scripts", "category_scan.py"), encoding="utf-8") as f:
        script = f.read()
    job = json.dumps({"package_dir": os.path.join(ROOT, "python"), "folders": [tree],
                      "category": "Documents"})
    python = shutil.which("python3", path="/usr/bin:/bin") or sys.executable
    cpu0, t0 = children_cpu(), time.perf_counter()
    subprocess.run([python, "-I", "-B", "-u", "-c", script], input=job.encode(),
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t0, children_cpu() - cpu0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--tree")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    own_tree = args.tree is None
    root = args.tree or tempfile.mkdtemp(prefix="tovra-bench-")
    try:
        tree = build_tree(root, args.files)
        time_find(tree)  # warm the caches
        best = {}
        count = 0
        for _ in range(args.runs):
            for label, measure in (("find", time_find), ("walk", time_walk),
                                   ("script", time_script)):
                result = measure(tree)
                if label == "walk":
                    count = result[2]
                wall, cpu = result[0], result[1]
                old = best.get(label)
                best[label] = (min(wall, old[0]), min(cpu, old[1])) if old else (wall, cpu)
        print("tree: %s, %d files" % (tree, count))
        print("%-7s %14s %14s %10s %10s" % ("", "entries/s wall", "entries/s CPU", "of find", "(CPU)"))
        for label in ("find", "walk", "script"):
            wall, cpu = best[label]
            print("%-7s %14.0f %14.0f %9.0f%% %9.0f%%" % (
                label, count / wall, count / cpu, 100 * best["find"][0] / wall,
                100 * best["find"][1] / cpu))
    finally:
        if own_tree:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
