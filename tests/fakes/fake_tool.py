#!/usr/bin/python3
"""A stand-in for a Windows program, installed under its name (powershell, nvidia-smi, ...).

Next to itself in the tools folder it
  - appends one JSON line per call to <name>.calls.jsonl: {"args": [...], "pid": ..., "child_pid": ...};
  - answers from the first rule in <name>.rules.json whose "match" occurs in the arguments joined
    by blanks (a rule without "match" matches every call). A rule may hold "stdout" (text),
    "stdout_file" (bytes of a file; relative to the tools folder), "stderr" (text), "exit_code",
    "sleep_seconds", "spawn_child_sleep_seconds" (starts a child that sleeps that long and
    shares our output, so a test can see that it is ended with us), and "write_text" with
    "write_after_arg" (writes the text to the path given as the argument after that one, as a
    program told where to put its report does).
With no matching rule it says so on standard error and exits with 127.
"""
import json
import os
import subprocess
import sys
import time


def main() -> int:
    here = os.path.dirname(os.path.abspath(sys.argv[0]))
    name = os.path.basename(sys.argv[0])
    args = sys.argv[1:]
    joined = " ".join(args)

    rules_path = os.path.join(here, name + ".rules.json")
    rules = []
    if os.path.exists(rules_path):
        with open(rules_path, encoding="utf-8") as f:
            rules = json.load(f)
    rule = next((r for r in rules if r.get("match", "") in joined), None)

    child_pid = None
    if rule and rule.get("spawn_child_sleep_seconds"):
        seconds = float(rule["spawn_child_sleep_seconds"])
        child = subprocess.Popen(
            [sys.executable, "-c", "import time; time.sleep(%r)" % seconds], stdin=subprocess.DEVNULL
        )
        child_pid = child.pid

    record = json.dumps({"args": args, "pid": os.getpid(), "child_pid": child_pid}) + "\n"
    # One write of an O_APPEND file, so concurrent calls never interleave their lines.
    fd = os.open(os.path.join(here, name + ".calls.jsonl"), os.O_WRONLY | os.O_APPEND | os.O_CREAT)
    try:
        os.write(fd, record.encode("utf-8"))
    finally:
        os.close(fd)

    if rule is None:
        sys.stderr.write("fake %s: no rule matches %r\n" % (name, joined))
        return 127

    if rule.get("sleep_seconds"):
        time.sleep(float(rule["sleep_seconds"]))

    if "write_after_arg" in rule and rule["write_after_arg"] in args:
        at = args.index(rule["write_after_arg"]) + 1
        if at < len(args):
            with open(args[at], "w", encoding="utf-8") as f:
                f.write(rule.get("write_text", ""))

    out = b""
    if "stdout_file" in rule:
        with open(os.path.join(here, rule["stdout_file"]), "rb") as f:
            out = f.read()
    elif "stdout" in rule:
        out = rule["stdout"].encode("utf-8")
    sys.stdout.buffer.write(out)
    sys.stdout.buffer.flush()
    if "stderr" in rule:
        sys.stderr.write(rule["stderr"])
        sys.stderr.flush()
    return int(rule.get("exit_code", 0))


if __name__ == "__main__":
    sys.exit(main())
