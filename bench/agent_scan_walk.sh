#!/usr/bin/env bash
# The agent scan over a home of 200,000 files next to find(1) walking the same tree (run by hand,
# after tools/build). Usage: bench/agent_scan_walk.sh [files]
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-200000}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/tmp"

# Spread over the three default folders, 1000 files per directory, a few of them large and old.
python3 - "$root/home" "$files" <<'PY'
import os, sys
home, total = sys.argv[1], int(sys.argv[2])
folders = ["Downloads", "Desktop", "Documents"]
old = 1_500_000_000
for i in range(total):
    d = os.path.join(home, folders[i % 3], f"d{i // 3000}")
    if i % 3000 < 3:
        os.makedirs(d, exist_ok=True)
    p = os.path.join(d, f"f{i}.dat")
    with open(p, "wb") as f:
        f.write(b"x")
        if i % 997 == 0:
            f.truncate(20 << 20)
    os.utime(p, (old, old))
PY
sync

export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" TMPDIR="$root/tmp"
# Warm the cache once, then time each walker.
find "$HOME/Downloads" "$HOME/Desktop" "$HOME/Documents" >/dev/null
t0=$(date +%s.%N)
find "$HOME/Downloads" "$HOME/Desktop" "$HOME/Documents" -type f -size +10240k -mtime +90 >/dev/null
t1=$(date +%s.%N)
found=$(build/tovra-cli invoke run_agent_scan '{"gridIntensityGCo2PerKwh":400}' |
        python3 -c 'import json,sys; r=json.load(sys.stdin); print(len(r["files"]))')
t2=$(date +%s.%N)
printf 'files: %d\nfind:            %.2f s\nagent scan:      %.2f s (%s findings; includes the 0.5 s process pause)\n' \
  "$files" "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)" "$found"
