#!/usr/bin/python3
"""The category scan next to find, on the same warm tree (run by hand, not by CI).

    bench/scanner_walk.py [--files N] [--tree DIR] [--runs R] [--no-bridge]

Builds a tree of N files (200,000 by default) in a temporary folder (or in DIR/tree, reused
when it is already complete), warms it, then measures in the same run, R rounds each, medians:
  find    find TREE -type f -printf '%s %T@\n' > /dev/null              (the peer)
  walk    tovra_dashboard.file_scanner.scan_directories over TREE, in this process
  script  the scanner alone: scripts/category_scan.py through python3 -I -B -u -c
  cli     the whole full scan end to end: build/tovra-cli invoke scan_files, with a home
          folder whose Documents is TREE (every other category empty)
  bridge  the same scan called from a page through the page bridge of the real desktop
          (build/tovra_desktop_tests in its scan-bridge-bench role, under xvfb-run, one
          desktop per round; the time is the page's, from its call to the parsed answer)
Wall time, CPU time (user + system, children included) and peak resident memory (the largest
process of the command's tree) are printed with the ratio to find, and the bridge's time with
the ratio to the CLI's. On a busy machine CPU time is the fairer comparison. Build first
(tools/build, or cmake --build build --target tovra-cli tovra_desktop_tests).
"""
import argparse
import os
import random
import resource
import shutil
import statistics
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


def self_cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def run_measured(command, env=None, stdin=None, capture=False):
    """Runs a command; answers (wall s, CPU s, peak kB of its largest process, its output)."""
    t0 = time.perf_counter()
    child = subprocess.Popen(command, env=env, stdin=subprocess.PIPE if stdin else None,
                             stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    if stdin:
        child.stdin.write(stdin)
        child.stdin.close()
    out = child.stdout.read() if capture else b""
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - t0
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s failed with status %d" % (command[0], child.returncode))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out


def time_find(tree, _env):
    return run_measured(["find", tree, "-type", "f", "-printf", "%s %T@\n"])[:3]


def time_walk(tree, _env):
    cpu0, t0 = self_cpu(), time.perf_counter()
    for _record in scan_directories([tree], [], progress_callback=None):
        pass
    return time.perf_counter() - t0, self_cpu() - cpu0, None


# The interpreter the scans run: a real one, found first on PATH by the host too (a version
# manager's shim would add its own start-up to every category of every scan).
PYTHON = shutil.which("python3", path="/usr/bin:/bin") or sys.executable


def time_script(tree, _env):
    with open(os.path.join(ROOT, "scripts", "category_scan.py"), encoding="utf-8") as f:
        script = f.read()
    # The fields the host sends, each ended by a NUL.
    job = "".join(field + "\0" for field in ("package_dir", os.path.join(ROOT, "python"),
                                              "folders", tree, "category", "Documents"))
    python = PYTHON
    return run_measured([python, "-I", "-B", "-u", "-c", script], stdin=job.encode())[:3]


def time_cli(_tree, env):
    cli = os.path.join(ROOT, "build", "tovra-cli")
    wall, cpu, peak, out = run_measured([cli, "invoke", "scan_files", '{"path":"bench"}'], env=env,
                                        capture=True)
    if not out.startswith(b'{"total_files":'):
        sys.exit("tovra-cli answered: %r" % out[:200])
    return wall, cpu, peak


def home_for(root, tree):
    """A home folder whose Documents is the tree and whose other scanned folders are empty."""
    home = os.path.join(root, "home")
    shutil.rmtree(home, ignore_errors=True)
    for sub in ("config", "data", "cache", "tmp", "state", "runtime"):
        os.makedirs(os.path.join(home, "." + sub), mode=0o700)
    os.symlink(tree, os.path.join(home, "Documents"))
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".data"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_STATE_HOME=os.path.join(home, ".state"),
               XDG_RUNTIME_DIR=os.path.join(home, ".runtime"), TMPDIR=os.path.join(home, ".tmp"),
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"),
               PATH=os.path.dirname(PYTHON) + os.pathsep + os.environ.get("PATH", ""))
    return env


def time_bridge(env, runs):
    """Medians of the bridge's rounds (ms as the page saw them) and the host's peak kB."""
    harness = os.path.join(ROOT, "build", "tovra_desktop_tests")
    bench_env = dict(env, TOVRA_DESKTOP_TEST_ROLE="scan-bridge-bench")
    _, _, _, out = run_measured(["xvfb-run", "-a", harness, str(runs)], env=bench_env,
                                capture=True)
    times, peak, rest = [], None, None
    for line in out.decode().splitlines():
        parts = line.split()
        if parts[:1] == ["bridge"]:
            times.append(float(parts[1]) / 1000)
        elif parts[:1] == ["host-peak-kb"]:
            peak = int(parts[1])
        elif parts[:1] == ["host-rest-kb"]:
            rest = int(parts[1])
    if not times:
        sys.exit("the bridge bench printed no round:\n" + out.decode())
    return times, peak, rest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--tree")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--no-bridge", action="store_true")
    args = parser.parse_args()

    own_tree = args.tree is None
    root = args.tree or tempfile.mkdtemp(prefix="tovra-bench-")
    try:
        tree = build_tree(root, args.files)
        env = home_for(root, tree)
        time_find(tree, env)  # warm the caches
        rounds = {}
        bridge_times, bridge_peaks, bridge_rests = [], [], []
        for _ in range(args.runs):
            for label, measure in (("find", time_find), ("walk", time_walk),
                                   ("script", time_script), ("cli", time_cli)):
                rounds.setdefault(label, []).append(measure(tree, env))
            # One desktop per round, so that the bridge meets the same load as the others.
            if not args.no_bridge:
                times, peak, rest = time_bridge(env, 1)
                bridge_times += times
                bridge_peaks.append(peak or 0)
                bridge_rests.append(rest or 0)
        bridge = None if args.no_bridge else (bridge_times, max(bridge_peaks),
                                              statistics.median(bridge_rests))

        def median(label, i):
            values = [r[i] for r in rounds[label] if r[i] is not None]
            return statistics.median(values) if values else None

        find_wall, find_cpu = median("find", 0), median("find", 1)
        print("tree: %s, %d files; medians of %d rounds" % (tree, args.files, args.runs))
        print("%-7s %8s %8s %9s %11s %10s" % ("", "wall s", "CPU s", "peak MB", "wall/find",
                                               "CPU/find"))
        for label in ("find", "walk", "script", "cli"):
            wall, cpu, peak = median(label, 0), median(label, 1), median(label, 2)
            print("%-7s %8.2f %8.2f %9s %10.1fx %9.1fx" % (
                label, wall, cpu, "-" if peak is None else "%.0f" % (peak / 1024),
                wall / find_wall, cpu / find_cpu))
        if bridge:
            times, peak, rest = bridge
            wall = statistics.median(times)
            print("bridge  %8.2f %8s %9s %10.1fx   (host peak, %s MB before the first scan; "
                  "%.2fx the CLI's time)" % (
                      wall, "-", "-" if peak is None else "%.0f" % (peak / 1024),
                      wall / find_wall, "-" if rest is None else "%.0f" % (rest / 1024),
                      wall / median("cli", 0)))
    finally:
        if own_tree:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
