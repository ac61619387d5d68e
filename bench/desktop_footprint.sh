#!/usr/bin/env bash
# The main window's first paint (as the desktop test prints it) and the memory of the whole
# process tree with the main window shown and its pages loaded (run by hand, after tools/build).
# Usage: bench/desktop_footprint.sh [seconds to settle]
set -euo pipefail
cd "$(dirname "$0")/.."
settle=${1:-15}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache"

xvfb-run -a build/tovra_desktop_tests \
  --gtest_filter='DesktopStart.ShowsTheMainWindowWithTheEmbeddedPages' 2>&1 |
  grep 'first page painted' || echo "first paint: the test printed no time"

cat >"$root/measure.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build/tovra >"$ROOT/tovra.log" 2>&1 &
host=$!
sleep "$SETTLE"
tree() {
  echo "$1"
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$child"; done
}
total=0
for pid in $(tree "$host"); do
  pss=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
  printf '%-8s %-18s %8s kB\n' "$pid" "$(cat /proc/"$pid"/comm)" "${pss:-0}"
  total=$((total + ${pss:-0}))
done
printf 'whole tree PSS: %d kB (%d MB)\n' "$total" "$((total / 1024))"
kill "$host"
wait "$host" || true
INNER
chmod +x "$root/measure.sh"
HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
  XDG_CACHE_HOME="$root/cache" ROOT="$root" SETTLE="$settle" xvfb-run -a "$root/measure.sh"
