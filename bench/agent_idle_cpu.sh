#!/usr/bin/env bash
# The hidden app at idle, every background loop running: CPU of its whole process tree next to
# btop at its default refresh, over the same windows (median of the rounds), and how often the
# agent record is written meanwhile (renames onto it and fsyncs, seen by strace, and changes of its
# mtime). A stand-in tray host (bench/stand_in_tray_host.c) on a private session bus keeps the
# host hidden. Run by hand after tools/build; btop must be installed (apt-get install btop).
# Usage: bench/agent_idle_cpu.sh [seconds to settle] [seconds a round] [rounds] [seconds traced]
#   BUILD_DIR=<dir> measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."
settle=${1:-30}
window=${2:-60}
rounds=${3:-3}
traced=${4:-150}
build=$(realpath "${BUILD_DIR:-build}")

for tool in btop strace script xvfb-run dbus-run-session; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (Debian: apt-get install btop strace bsdutils xvfb dbus)" >&2
    exit 1
  fi
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache"
# shellcheck disable=SC2046
cc -O2 -o "$root/tray" bench/stand_in_tray_host.c $(pkg-config --cflags --libs gio-2.0)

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

"$ROOT/tray" >"$ROOT/tray.out" &
tray=$!
for _ in $(seq 50); do grep -q ready "$ROOT/tray.out" && break; sleep 0.1; done
"$BUILD/tovra" --hidden >"$ROOT/tovra.log" 2>&1 &
host=$!
# btop in a pseudo-terminal at its defaults (the temporary HOME has no settings).
script -qfec "stty rows 40 cols 140; exec btop" /dev/null </dev/null >/dev/null 2>&1 &
terminal=$!
for _ in $(seq 50); do
  peer=$(pgrep -n -x btop -P "$terminal" || true)
  [ -n "$peer" ] && break
  sleep 0.1
done
sleep "$SETTLE"
if grep -q "no tray host" "$ROOT/tovra.log"; then echo "warning: the host found no tray and shows its window"; fi
if [ "$(cat /proc/"$peer"/comm 2>/dev/null)" != btop ]; then
  echo "btop is not running"
  exit 1
fi

mtime=$(stat -c %y "$state" 2>/dev/null || echo none)
changes=0
watch_state() {
  now=$(stat -c %y "$state" 2>/dev/null || echo none)
  if [ "$now" != "$mtime" ]; then changes=$((changes + 1)); mtime=$now; fi
}
started=$(date +%s)
for round in $(seq "$ROUNDS"); do
  ours_before=$(ticks "$host")
  peer_before=$(ticks "$peer")
  for pid in $(tree "$host"); do echo "$pid $(process_ticks "$pid")"; done >"$ROOT/each.before"
  for _ in $(seq "$WINDOW"); do
    sleep 1
    watch_state
  done
  ours=$(($(ticks "$host") - ours_before))
  peer_ticks=$(($(ticks "$peer") - peer_before))
  echo "$ours $peer_ticks" >>"$ROOT/rounds"
  echo "round $round: ours $ours ticks, btop $peer_ticks ticks"
done
for pid in $(tree "$host"); do
  before=$(awk -v p="$pid" '$1 == p {print $2}' "$ROOT/each.before")
  printf '  %-8s %-20s %5d ticks in the last round, %3d threads\n' "$pid" "$(cat /proc/"$pid"/comm)" \
    "$(($(process_ticks "$pid") - ${before:-0}))" "$(awk '/^Threads:/ {print $2}' /proc/"$pid"/status)"
done >"$ROOT/each"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
percent() { awk -v t="$1" -v hz="$hz" -v s="$WINDOW" 'BEGIN { printf "%.3f", 100 * t / hz / s }'; }
ours=$(awk '{print $1}' "$ROOT/rounds" | median)
peer_ticks=$(awk '{print $2}' "$ROOT/rounds" | median)
ratios=$(awk '$2 > 0 { printf "%s%.2f", sep, $1 / $2; sep = " " }' "$ROOT/rounds")
echo "$ROUNDS rounds of $WINDOW s at idle after $SETTLE s, $hz ticks/s, build $BUILD"
echo "tovra --hidden, whole tree ($(tree "$host" | wc -l) processes): median $ours ticks = $(percent "$ours") % of one CPU"
cat "$ROOT/each"
echo "btop, default refresh:                 median $peer_ticks ticks = $(percent "$peer_ticks") % of one CPU"
if awk -v b="$peer_ticks" 'BEGIN { exit !(b > 0) }'; then
  awk -v a="$ours" -v b="$peer_ticks" -v r="$ratios" 'BEGIN { printf "ours / btop: %.2f (rounds: %s; budget <= 0.20)\n", a / b, r }'
fi

# The record's writes, counted by strace once the CPU has been measured (tracing slows the host).
strace -f -qq -e signal=none -e trace=rename,renameat,renameat2,fsync,fdatasync \
  -o "$ROOT/strace" -p "$host" 2>/dev/null &
tracer=$!
for _ in $(seq "$TRACED"); do
  sleep 1
  watch_state
done
kill -INT "$tracer" 2>/dev/null || true
wait "$tracer" 2>/dev/null || true
minutes=$(awk -v a="$started" -v b="$(date +%s)" 'BEGIN { printf "%.1f", (b - a) / 60 }')
renames=$(grep -c 'rename.*agent_state\.json"' "$ROOT/strace" || true)
syncs=$(grep -cE 'fsync|fdatasync' "$ROOT/strace" || true)
echo "agent record at idle: $renames renames onto agent_state.json and $syncs fsyncs by the host in $TRACED s under strace; $changes mtime changes in $minutes min (budget: at most one write a minute)"

# Only what this script started: the host, btop's terminal, the tray host.
kill "$host" 2>/dev/null || true
wait "$host" 2>/dev/null || true
kill "$peer" 2>/dev/null || true
kill "$tray" 2>/dev/null || true
wait 2>/dev/null || true
INNER
chmod +x "$root/measure.sh"
HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
  XDG_CACHE_HOME="$root/cache" ROOT="$root" BUILD="$build" SETTLE="$settle" WINDOW="$window" \
  ROUNDS="$rounds" TRACED="$traced" TERM=xterm-256color xvfb-run -a dbus-run-session -- "$root/measure.sh"
