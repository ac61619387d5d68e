#!/usr/bin/python3
"""Stands in for `powershell` in the script suite: runs the script the host gave in a real
PowerShell (TOVRA_PWSH) after loading the mock of the Windows-only commands.

Every argument the host passed goes through unchanged except the script itself, which gets one
line in front that loads tests/powershell/mock/bootstrap.ps1 (TOVRA_PS_MOCK names that folder);
an -EncodedCommand script is decoded, extended and encoded again. The registry class of .NET cannot
be replaced from PowerShell, so `[Microsoft.Win32.Registry]::` becomes the mock's registry; nothing
else of the script changes.

Each call is logged to <TOVRA_PS_LOG>/calls.jsonl: the arguments as given and the script text as
the host built it (the mock checks that text with PowerShell's parser).
"""
import base64
import json
import os
import sys

SCRIPT_SWITCHES = ("-command", "-encodedcommand")
REGISTRY_CLASS = "[Microsoft.Win32.Registry]::"
MOCK_REGISTRY_CLASS = "[TovraMockRegistry]::"


def main() -> int:
    pwsh = os.environ["TOVRA_PWSH"]
    mock = os.environ["TOVRA_PS_MOCK"]
    log = os.environ["TOVRA_PS_LOG"]
    args = sys.argv[1:]

    at = next((i for i, a in enumerate(args) if a.lower() in SCRIPT_SWITCHES), None)
    if at is None or at + 1 >= len(args):
        sys.stderr.write("powershell launcher: no -Command or -EncodedCommand in %r\n" % args)
        return 64
    encoded = args[at].lower() == "-encodedcommand"
    script = base64.b64decode(args[at + 1]).decode("utf-16-le") if encoded else args[at + 1]

    os.makedirs(log, exist_ok=True)
    script_file = os.path.join(log, "script-%d.ps1" % os.getpid())
    with open(script_file, "w", encoding="utf-8") as f:
        f.write(script)
    record = json.dumps({"args": args, "script": script}) + "\n"
    fd = os.open(os.path.join(log, "calls.jsonl"), os.O_WRONLY | os.O_APPEND | os.O_CREAT)
    try:
        os.write(fd, record.encode("utf-8"))
    finally:
        os.close(fd)

    bootstrap = os.path.join(mock, "bootstrap.ps1").replace("'", "''")
    checked = script_file.replace("'", "''")
    text = ". '%s' -ScriptFile '%s'\n" % (bootstrap, checked)
    text += script.replace(REGISTRY_CLASS, MOCK_REGISTRY_CLASS)
    if encoded:
        text = base64.b64encode(text.encode("utf-16-le")).decode("ascii")
    new_args = args[:at + 1] + [text] + args[at + 2:]

    # PowerShell keeps its caches under the home folder: the test's own.
    home = os.path.join(log, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "POWERSHELL_TELEMETRY_OPTOUT": "1",
        "POWERSHELL_UPDATECHECK": "Off",
        "DOTNET_CLI_TELEMETRY_OPTOUT": "1",
        "PSModulePath": os.path.join(mock, "modules"),
    })
    os.execve(pwsh, [pwsh] + new_args, env)
    return 127


if __name__ == "__main__":
    sys.exit(main())
