#!/usr/bin/python3
"""The category scan next to find and a bare Python walk, on the same warm trees (run by hand, not
by CI).

    bench/scanner_walk.py [--files N [N ...]] [--tree DIR] [--runs R] [--base ROOT] [--bridge]

For each size (200,000 and 1,000,000 files by default) builds a tree in a temporary folder (or
in DIR, reused when it is already complete), warms it, then measures, R rounds with the commands
interleaved, medians:
  find    find TREE -type f -printf '%s %T@\\n' > /dev/null              (the peer)
  pywalk  a bare Python walk of TREE: os.scandir and one stat per file, nothing kept
  script  the scanner alone: scripts/category_scan.py run as the host runs it
  cli     the whole full scan end to end: build/tovra-cli invoke scan_files, with a home
          folder whose Documents is TREE (every other category empty)
  bridge  (--bridge) the same scan called from a page through the page bridge of the real
          desktop (build/tovra_desktop_tests in its scan-bridge-bench role, under xvfb-run, one
          desktop per round; the time is the page's, from its call to the parsed answer)
and once, before the trees: "empty", the full scan of an empty home (every category empty): the
fixed cost of a scan. With --base ROOT (another checkout, built), its script and cli are measured
in the same rounds and printed beside ours as "script@base" and "cli@base".
Wall time, CPU time (user + system, children included), peak resident memory of the largest
process of the command's tree, and that peak per file, with the ratios to find. On a busy
machine CPU time is the fairer comparison. Build first (tools/build, or cmake --build build
--target tovra-cli tovra_desktop_tests).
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

EXTENSIONS = ["txt", "log", "jpg", "zip", "dat", "pdf", "tmp", "mp3"]

# The interpreter the scans run: a real one, found first on PATH by the host too (a version
# manager's shim would add its own start-up to every category of every scan).
PYTHON = shutil.which("python3", path="/usr/bin:/bin") or sys.executable

# A bare walk: what any Python program pays to list a tree with each file's size and time.
BARE_WALK = """
import os, sys
stack = [sys.argv[1]]
while stack:
    with os.scandir(stack.pop()) as entries:
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                stack.append(entry.path)
            elif entry.is_file(follow_symlinks=False):
                entry.stat(follow_symlinks=False)
"""


def build_tree(root, files):
    """Builds a tree of `files` files in root/tree-N (once: a marker beside it says it is
    complete): folders of 100 files, 50 folders to a parent."""
    marker = os.path.join(root, "tree-%d.done" % files)
    tree = os.path.join(root, "tree-%d" % files)
    if os.path.exists(marker):
        return tree
    shutil.rmtree(tree, ignore_errors=True)
    rng = random.Random(15)
    payload = b"x" * 64
    made = 0
    a = 0
    while made < files:
        for b in range(50):
            folder = os.path.join(tree, "d%03d" % a, "e%02d" % b)
            os.makedirs(folder, exist_ok=True)
            for c in range(min(100, files - made)):
                name = "file%03d.%s" % (c, rng.choice(EXTENSIONS))
                fd = os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT, 0o644)
                os.write(fd, payload[:rng.randint(0, 64)])
                os.close(fd)
                made += 1
            if made >= files:
                break
        a += 1
    open(marker, "w").close()
    return tree


def run_measured(command, env=None, stdin=None, capture=False):
    """Runs a command; answers (wall s, CPU s, peak kB of its largest process, the start of its
    output).

    The system counts the memory of the process that started the child in the child's peak (it
    was the child's until it ran the command), so a peak below this bench's own size reads as
    that size: the bench keeps nothing big."""
    actions = []
    in_read = in_write = out_read = out_write = None
    if stdin is not None:
        in_read, in_write = os.pipe()
        actions.append((os.POSIX_SPAWN_DUP2, in_read, 0))
    if capture:
        out_read, out_write = os.pipe()
        actions.append((os.POSIX_SPAWN_DUP2, out_write, 1))
    else:
        actions.append((os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0))
    actions.append((os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0))
    path = shutil.which(command[0]) or command[0]
    t0 = time.perf_counter()
    pid = os.posix_spawn(path, command, env if env is not None else os.environ,
                         file_actions=actions)
    for fd in (in_read, out_write):
        if fd is not None:
            os.close(fd)
    if in_write is not None:
        with os.fdopen(in_write, "wb") as f:
            f.write(stdin)
    out = b""
    if out_read is not None:
        # Only the start is kept: this process stays small (see below).
        with os.fdopen(out_read, "rb") as f:
            while block := f.read(1 << 16):
                if len(out) < 4096:
                    out += block[:4096]
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s failed with status %d" % (command[0], code))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out


def time_find(tree, _root, _env):
    return run_measured(["find", tree, "-type", "f", "-printf", "%s %T@\n"])[:3]


def time_pywalk(tree, _root, _env):
    return run_measured([PYTHON, "-I", "-S", "-c", BARE_WALK, tree])[:3]


def script_flags(root):
    """The interpreter's flags as the host of `root` passes them (read from its runner)."""
    with open(os.path.join(root, "src", "files", "scan_runner.cpp"), encoding="utf-8") as f:
        text = f.read()
    return [flag for flag in ("-I", "-S", "-B", "-u") if '"%s"' % flag in text]


def time_script(tree, root, _env):
    with open(os.path.join(root, "scripts", "category_scan.py"), encoding="utf-8") as f:
        script = f.read()
    # The fields the host sends, each ended by a NUL.
    job = "".join(field + "\0" for field in ("package_dir", os.path.join(root, "python"),
                                              "folders", tree, "category", "Documents"))
    return run_measured([PYTHON] + script_flags(root) + ["-c", script], stdin=job.encode())[:3]


def time_cli(_tree, root, env):
    cli = os.path.join(root, "build", "tovra-cli")
    wall, cpu, peak, out = run_measured([cli, "invoke", "scan_files", '{"path":"bench"}'], env=env,
                                        capture=True)
    if not out.startswith(b'{"total_files":'):
        sys.exit("tovra-cli answered: %r" % out[:200])
    return wall, cpu, peak


def home_for(root, tree):
    """A home folder whose Documents is the tree (when given) and whose other scanned folders
    are empty."""
    home = os.path.join(root, "home")
    shutil.rmtree(home, ignore_errors=True)
    for sub in ("config", "data", "cache", "tmp", "state", "runtime"):
        os.makedirs(os.path.join(home, "." + sub), mode=0o700)
    if tree:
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


def print_rows(title, rounds, labels, files):
    """One table: medians per label, with the ratios to the first label's."""
    def median(label, i):
        values = [r[i] for r in rounds[label] if r[i] is not None]
        return statistics.median(values) if values else None

    print(title)
    print("(a peak below this bench's own %.0f MB reads as that)" % (
        resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
    print("%-12s %8s %8s %9s %9s %10s %9s" % ("", "wall s", "CPU s", "peak MB", "B/file",
                                               "wall/find", "CPU/find"))
    find_wall, find_cpu = median(labels[0], 0), median(labels[0], 1)
    for label in labels:
        wall, cpu, peak = median(label, 0), median(label, 1), median(label, 2)
        per_file = "-" if peak is None or not files else "%.0f" % (peak * 1024 / files)
        print("%-12s %8.2f %8s %9s %9s %9.1fx %9s" % (
            label, wall, "-" if cpu is None else "%.2f" % cpu,
            "-" if peak is None else "%.0f" % (peak / 1024), per_file, wall / find_wall,
            "-" if cpu is None else "%.1fx" % (cpu / find_cpu)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, nargs="+", default=[200000, 1000000])
    parser.add_argument("--tree")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--base", help="another built checkout, measured beside this one")
    parser.add_argument("--bridge", action="store_true")
    args = parser.parse_args()

    roots = [("", ROOT)] + ([("@base", os.path.abspath(args.base))] if args.base else [])
    own_tree = args.tree is None
    work = args.tree or tempfile.mkdtemp(prefix="tovra-bench-")
    try:
        # The fixed cost: every category of a full scan, each with nothing to find.
        env = home_for(work, None)
        rounds = {}
        for _ in range(args.runs):
            for suffix, root in roots:
                rounds.setdefault("empty" + suffix, []).append(time_cli(None, root, env))
        print_rows("full scan of an empty home; medians of %d rounds" % args.runs, rounds,
                   ["empty" + suffix for suffix, _ in roots], 0)

        for files in args.files:
            tree = build_tree(work, files)
            env = home_for(work, tree)
            time_find(tree, ROOT, env)  # warm the caches
            measures = [("find", time_find, ROOT), ("pywalk", time_pywalk, ROOT)]
            for suffix, root in roots:
                measures += [("script" + suffix, time_script, root),
                             ("cli" + suffix, time_cli, root)]
            rounds = {}
            bridge_times, bridge_peaks = [], []
            for _ in range(args.runs):
                for label, measure, root in measures:
                    rounds.setdefault(label, []).append(measure(tree, root, env))
                # One desktop per round, so that the bridge meets the same load as the others.
                if args.bridge:
                    times, peak, _rest = time_bridge(env, 1)
                    bridge_times += times
                    bridge_peaks.append(peak or 0)
            if args.bridge:
                rounds["bridge"] = [(t, None, max(bridge_peaks)) for t in bridge_times]
            print()
            print_rows("tree: %s, %d files; medians of %d rounds" % (tree, files, args.runs),
                       rounds, [m[0] for m in measures] + (["bridge"] if args.bridge else []),
                       files)
            if own_tree:
                shutil.rmtree(tree, ignore_errors=True)
                os.remove(os.path.join(work, "tree-%d.done" % files))
    finally:
        if own_tree:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
