#!/usr/bin/env bash
# The hidden app at idle, every background loop running: CPU of its whole process tree over one
# minute, next to btop at its default refresh in the same minute, and whether the agent record
# was rewritten meanwhile (run by hand, as root or with sudo for the apt install, after
# tools/build). Usage: bench/agent_idle_cpu.sh [seconds to settle] [seconds measured]
set -euo pipefail
cd "$(dirname "$0")/.."
settle=${1:-30}
window=${2:-60}

if ! command -v btop >/dev/null; then
  apt-get install -y btop >/dev/null
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache"

cat >"$root/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
hz=$(getconf CLK_TCK)
tree() {
  echo "$1"
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$child"; done
}
# utime + stime of the live processes, and what their waited-for children used.
process_ticks() {
  sed 's/.*) //' /proc/"$1"/stat 2>/dev/null | awk '{print $12 + $13 + $14 + $15}'
}
ticks() {
  local total=0 pid
  for pid in $(tree "$1"); do total=$((total + $(process_ticks "$pid" || echo 0))); done
  echo "$total"
}
state="$XDG_CONFIG_HOME/Tovra/agent_state.json"

build/tovra --hidden >"$ROOT/tovra.log" 2>&1 &
host=$!
# btop in a pseudo-terminal of a private tmux server, at its defaults (the temporary HOME has no
# settings).
socket="tovra-bench-$$"
LANG=C.UTF-8 tmux -L "$socket" new-session -d -x 140 -y 40 "exec btop"
peer=$(tmux -L "$socket" list-panes -F '#{pane_pid}' | head -n1)
sleep "$SETTLE"
if [ "$(cat /proc/"$peer"/comm 2>/dev/null)" != btop ]; then
  echo "btop is not running"
  exit 1
fi

cp "$state" "$ROOT/state.before" 2>/dev/null || echo '{}' >"$ROOT/state.before"
mtime_before=$(stat -c %y "$state" 2>/dev/null || echo none)
ours_before=$(ticks "$host")
for pid in $(tree "$host"); do echo "$pid $(process_ticks "$pid")"; done >"$ROOT/each.before"
peer_before=$(ticks "$peer")
changes=0
last=$mtime_before
for _ in $(seq "$WINDOW"); do
  sleep 1
  now=$(stat -c %y "$state" 2>/dev/null || echo none)
  if [ "$now" != "$last" ]; then changes=$((changes + 1)); last=$now; fi
done
ours_after=$(ticks "$host")
for pid in $(tree "$host"); do
  before=$(awk -v p="$pid" '$1 == p {print $2}' "$ROOT/each.before")
  printf '  %-8s %-20s %5d ticks\n' "$pid" "$(cat /proc/"$pid"/comm)" \
    "$(($(process_ticks "$pid") - ${before:-0}))"
done >"$ROOT/each"
peer_after=$(ticks "$peer")
cp "$state" "$ROOT/state.after" 2>/dev/null || echo '{}' >"$ROOT/state.after"

percent() { awk -v t="$1" -v hz="$hz" -v s="$WINDOW" 'BEGIN { printf "%.3f", 100 * t / hz / s }'; }
ours=$((ours_after - ours_before))
peer_ticks=$((peer_after - peer_before))
echo "window: $WINDOW s at idle after $SETTLE s, $hz ticks/s"
echo "tovra --hidden, whole tree ($(tree "$host" | wc -l) processes): $ours ticks = $(percent "$ours") % of one CPU"
cat "$ROOT/each"
echo "btop, default refresh:                 $peer_ticks ticks = $(percent "$peer_ticks") % of one CPU"
if [ "$peer_ticks" -gt 0 ]; then
  awk -v a="$ours" -v b="$peer_ticks" 'BEGIN { printf "ours / btop: %.2f\n", a / b }'
fi
echo "agent_state.json rewritten $changes times in the window"
python3 - "$ROOT/state.before" "$ROOT/state.after" <<'PY'
import json, sys
before, after = (json.load(open(p)) for p in sys.argv[1:3])
changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
if not changed:
    print("agent_state.json: no field changed")
for key in changed:
    if isinstance(before.get(key), dict) and isinstance(after.get(key), dict):
        inner = sorted(k for k in set(before[key]) | set(after[key]) if before[key].get(k) != after[key].get(k))
        print(f"agent_state.json: {key} changed ({', '.join(inner)})")
    else:
        print(f"agent_state.json: {key} changed")
PY
# Only what this script started: the app, then the private tmux server with its btop.
kill "$host" 2>/dev/null || true
wait "$host" 2>/dev/null || true
tmux -L "$socket" kill-server 2>/dev/null || true
INNER
chmod +x "$root/measure.sh"
HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
  XDG_CACHE_HOME="$root/cache" ROOT="$root" SETTLE="$settle" WINDOW="$window" TERM=xterm-256color \
  xvfb-run -a "$root/measure.sh"
