#!/usr/bin/python3
"""A stand-in for a Windows program, installed under its name (powershell, nvidia-smi, ...).

Next to itself in the tools folder it
  - appends one JSON line per call to <name>.calls.jsonl: {"args": [...], "pid": ..., "child_pid": ...};
  - answers from the first rule in <name>.rules.json whose "match" occurs in the arguments joined
    by blanks (a rule without "match" matches every call). A rule may hold "stdout" (text),
    "stdout_file" (bytes of a file; relative to the tools folder), "stderr" (text), "exit_code",
    "sleep_seconds", "spawn_child_sleep_seconds" (starts a child that sleeps that long and
    shares our output, so a test can see that it is ended with us), "write_text" with
    "write_after_arg" (writes the text to the path given as the argument after that one, as a
    program told where to put its report does), and "console_code_page" (a Python codec name:
    "stdout" is printed in that code page, as Windows PowerShell prints to a pipe, unless the
    script sets [Console]::OutputEncoding to UTF-8), and "echo_stdin" (true: standard input is
    copied to standard output before anything else is printed).
The script of "-EncodedCommand" (base64 of UTF-16LE) is matched as its decoded text.
With no matching rule it says so on standard error and exits with 127.
"""
import base64
import json
import os
import re
import subprocess
import sys
import time

UTF8_OUTPUT = re.compile(
    r"\[Console\]::OutputEncoding\s*=\s*"
    r"(New-Object\s+System\.Text\.UTF8Encoding|\[System\.Text\.Encoding\]::UTF8)",
    re.IGNORECASE,
)


def script_text(args):
    """The arguments joined by blanks, an encoded command decoded as PowerShell decodes it."""
    parts = list(args)
    for i, arg in enumerate(args[:-1]):
        if arg.lower() == "-encodedcommand":
            try:
                parts.append(base64.b64decode(args[i + 1]).decode("utf-16-le"))
            except ValueError:
                pass
    return " ".join(parts)


def main() -> int:
    here = os.path.dirname(os.path.abspath(sys.argv[0]))
    name = os.path.basename(sys.argv[0])
    args = sys.argv[1:]
    joined = script_text(args)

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

    if rule.get("echo_stdin"):
        sys.stdout.buffer.write(sys.stdin.buffer.read())
    out = b""
    if "stdout_file" in rule:
        with open(os.path.join(here, rule["stdout_file"]), "rb") as f:
            out = f.read()
    elif "stdout" in rule:
        page = rule.get("console_code_page")
        if page and not UTF8_OUTPUT.search(joined):
            out = rule["stdout"].encode(page, errors="replace")
        else:
            out = rule["stdout"].encode("utf-8")
    sys.stdout.buffer.write(out)
    sys.stdout.buffer.flush()
    if "stderr" in rule:
        sys.stderr.write(rule["stderr"])
        sys.stderr.flush()
    return int(rule.get("exit_code", 0))


if __name__ == "__main__":
    sys.exit(main())
