#!/usr/bin/env bash
# Memory, threads and first paint of the desktop, each next to a minimal WebKitGTK window that this
# script compiles (bench/minimal_webkit_window.c) and measured in the same run; medians of several
# rounds (run by hand, after tools/build).
# - PSS and threads: the host started with --hidden (a stand-in tray host on a private session bus
#   keeps it hidden) against the minimal window shown on a blank page; whole process trees.
# - First paint: the desktop test that shows the main window and prints "first page painted after
#   N ms" against the minimal window's own figure for a page that draws one element.
# Usage: bench/desktop_footprint.sh [rounds] [seconds to settle]
#   BUILD_DIR=<dir> measures another build; FIRST_PAINT_TEST=<gtest name> picks the paint test.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
settle=${2:-15}
build=$(realpath "${BUILD_DIR:-build}")
paint_test=${FIRST_PAINT_TEST:-DesktopStart.ShowsTheMainWindowWithTheEmbeddedPages}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache"

# shellcheck disable=SC2046
cc -O2 -o "$root/peer" bench/minimal_webkit_window.c $(pkg-config --cflags --libs webkit2gtk-4.1)
# shellcheck disable=SC2046
cc -O2 -o "$root/tray" bench/stand_in_tray_host.c $(pkg-config --cflags --libs gio-2.0)

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# ---- First paint ----
paint_ms() { awk 'match($0, /first page painted after [0-9]+ ms/) && !n { split(substr($0, RSTART), w, " "); print w[5]; n = 1 }'; }
: >"$root/paint"
for _ in $(seq "$rounds"); do
  ours=$({ xvfb-run -a "$build/tovra_desktop_tests" --gtest_filter="$paint_test" 2>&1 || true; } |
    paint_ms)
  peer=$({ xvfb-run -a "$root/peer" paint || true; } | paint_ms)
  echo "${ours:-nan} ${peer:-nan}" >>"$root/paint"
done
paint_ours=$(awk '{print $1}' "$root/paint" | median)
paint_peer=$(awk '{print $2}' "$root/paint" | median)

# ---- PSS and threads ----
cat >"$root/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
tree() {
  echo "$1"
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$child"; done
}
own_pss() {
  local pss
  pss=$(awk '/^Pss:/ {print $2}' /proc/"$1"/smaps_rollup 2>/dev/null || echo 0)
  echo "${pss:-0}"
}
tree_pss() {
  local total=0 pid
  for pid in $(tree "$1"); do total=$((total + $(own_pss "$pid"))); done
  echo "$total"
}
threads() { awk '/^Threads:/ {print $2}' /proc/"$1"/status 2>/dev/null || echo 0; }
tree_threads() {
  local total=0 pid
  for pid in $(tree "$1"); do total=$((total + $(threads "$pid"))); done
  echo "$total"
}
"$ROOT/tray" >"$ROOT/tray.out" &
tray=$!
for _ in $(seq 50); do grep -q ready "$ROOT/tray.out" && break; sleep 0.1; done
for _ in $(seq "$ROUNDS"); do
  "$BUILD/tovra" --hidden >"$ROOT/tovra.log" 2>&1 &
  host=$!
  sleep "$SETTLE"
  if grep -q "no tray host" "$ROOT/tovra.log"; then echo "warning: the host found no tray and shows its window" >&2; fi
  echo "$(tree_pss "$host") $(tree_threads "$host") $(threads "$host") $(tree "$host" | wc -l)" >>"$ROOT/ours.figures"
  tree "$host" | while read -r pid; do echo "$pid $(cat /proc/"$pid"/comm) $(threads "$pid") $(($(own_pss "$pid") / 1024)) MB"; done >"$ROOT/ours.tree"
  kill "$host"
  wait "$host" || true
  "$ROOT/peer" blank &
  peer=$!
  sleep "$SETTLE"
  echo "$(tree_pss "$peer") $(tree_threads "$peer") $(threads "$peer") $(tree "$peer" | wc -l)" >>"$ROOT/peer.figures"
  tree "$peer" | while read -r pid; do echo "$pid $(cat /proc/"$pid"/comm) $(threads "$pid") $(($(own_pss "$pid") / 1024)) MB"; done >"$ROOT/peer.tree"
  kill "$peer"
  wait "$peer" || true
done
kill "$tray"
wait "$tray" || true
INNER
chmod +x "$root/measure.sh"
HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
  XDG_CACHE_HOME="$root/cache" ROOT="$root" BUILD="$build" ROUNDS="$rounds" SETTLE="$settle" \
  xvfb-run -a dbus-run-session -- "$root/measure.sh"

column() { awk -v c="$2" '{print $c}' "$root/$1.figures" | median; }
pss_ours=$(column ours 1)
pss_peer=$(column peer 1)
echo "rounds: $rounds, settle: $settle s, build: $build"
echo "last round's trees (pid, name, threads, PSS):"
sed 's/^/  ours /' "$root/ours.tree"
sed 's/^/  peer /' "$root/peer.tree"
printf '%-36s %12s %12s %8s\n' "" "ours" "peer" "ratio"
printf '%-36s %9s MB %9s MB %8s\n' "whole tree PSS (median)" "$((pss_ours / 1024))" \
  "$((pss_peer / 1024))" "$(ratio "$pss_ours" "$pss_peer")"
printf '%-36s %12s %12s\n' "whole tree threads (median)" "$(column ours 2)" "$(column peer 2)"
printf '%-36s %12s %12s\n' "host / window process threads" "$(column ours 3)" "$(column peer 3)"
printf '%-36s %12s %12s\n' "processes in the tree" "$(column ours 4)" "$(column peer 4)"
printf '%-36s %9s ms %9s ms %8s\n' "first paint of the main window" "$paint_ours" "$paint_peer" \
  "$(ratio "$paint_ours" "$paint_peer")"
echo "budgets: PSS <= 0.80 x peer, host threads <= 40, first paint <= 1.30 x peer"
