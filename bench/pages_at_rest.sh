#!/usr/bin/env bash
# Every tab of the main window left at rest, signed in, with the host's background loops running:
# the CPU of the whole tree (the desktop test program holding the real window, and its WebKit
# processes) beside btop at its default refresh over the same windows, and the window's repaints
# per second (each time the view is drawn; "frames/s" in the test's lines) (run by hand, after
# tools/build). Then the floor: a minimal WebKitGTK window, set up as the desktop sets up its
# views, whose page changes one number every 5 s (bench/minimal_webkit_window.c, compiled here),
# beside the same btop, with its repaints per second. Usage: bench/pages_at_rest.sh [rounds per tab] [seconds per round] [tabs, e.g.
# System,Apps; all by default]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
window=${2:-10}
tabs=${3:-}

if ! command -v btop >/dev/null || ! command -v tmux >/dev/null; then
  echo "needs btop and tmux: apt-get install -y btop tmux"
  exit 1
fi

root=$(mktemp -d)
socket="tovra-rest-$$"
cleanup() {
  # Only what this script started: the private tmux server with its btop.
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/home" "$root/config"

# btop in a pseudo-terminal of a private tmux server, at its defaults (a temporary HOME).
HOME="$root/home" XDG_CONFIG_HOME="$root/config" LANG=C.UTF-8 TERM=xterm-256color \
  tmux -L "$socket" new-session -d -x 140 -y 40 "exec btop"
peer=$(tmux -L "$socket" list-panes -F '#{pane_pid}' | head -n1)
sleep 2
if [ "$(cat /proc/"$peer"/comm 2>/dev/null)" != btop ]; then
  echo "btop is not running"
  exit 1
fi

echo "each tab: $rounds rounds of $window s after 10 s to settle; medians; peer = btop;" \
  "frames/s = the window's repaints per second"
TOVRA_REST_PEER_PID=$peer TOVRA_REST_ROUNDS=$rounds TOVRA_REST_SECONDS=$window TOVRA_REST_TABS=$tabs \
  xvfb-run -a build/tovra_desktop_tests --gtest_filter='PageTour.EachTabAtRestBesideAPeer' 2>&1 |
  grep -E "^at rest:|FAILED|Failure" || true

# ---- The floor: the least a page updated every 5 s costs ----
# shellcheck disable=SC2046
cc -O2 -o "$root/floor" bench/minimal_webkit_window.c $(pkg-config --cflags --libs webkit2gtk-4.1)
cat >"$root/floor.sh" <<'INNER'
#!/usr/bin/env bash
# Runs the floor window; per round prints its whole tree's ticks, the peer's and the window's
# repaints over the window.
set -euo pipefail
peer=$1 rounds=$2 window=$3 program=$4 draws=$5
drawn() { cat "$draws" 2>/dev/null || echo 0; }
tree_ticks() {
  local total=0 pid
  for pid in "$1" $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    total=$((total + $(awk '{print $14 + $15}' /proc/"$pid"/stat 2>/dev/null || echo 0)))
  done
  echo "$total"
}
TOVRA_FLOOR_DRAWS=$draws "$program" tick &
floor=$!
sleep 10
for _ in $(seq "$rounds"); do
  f0=$(tree_ticks "$floor") p0=$(tree_ticks "$peer") d0=$(drawn)
  sleep "$window"
  echo "$(($(tree_ticks "$floor") - f0)) $(($(tree_ticks "$peer") - p0)) $(($(drawn) - d0))"
done
kill "$floor"
INNER
hz=$(getconf CLK_TCK)
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
xvfb-run -a bash "$root/floor.sh" "$peer" "$rounds" "$window" "$root/floor" "$root/floor.draws" \
  >"$root/floor.ticks"
floor_ticks=$(awk '{print $1}' "$root/floor.ticks" | median)
peer_ticks=$(awk '{print $2}' "$root/floor.ticks" | median)
floor_draws=$(awk '{print $3}' "$root/floor.ticks" | median)
awk -v f="$floor_ticks" -v p="$peer_ticks" -v d="$floor_draws" -v hz="$hz" -v secs="$window" 'BEGIN {
  printf "floor: a page changing one number every 5 s  %5.2f %% (%5.1f frames/s)  peer %5.2f %%" \
    "  floor/peer %s\n", 100 * f / hz / secs, d / secs, 100 * p / hz / secs,
    (p > 0 ? sprintf("%.2f", f / p) : "n/a")
}'
