#!/usr/bin/env bash
# Every tab of the main window left at rest, signed in, with the host's background loops running:
# the CPU of the whole tree (the desktop test program holding the real window, and its WebKit
# processes) beside btop at its default refresh over the same windows (run by hand, after
# tools/build). Usage: bench/pages_at_rest.sh [rounds per tab] [seconds per round] [tabs, e.g.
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

echo "each tab: $rounds rounds of $window s after 10 s to settle; medians; peer = btop"
TOVRA_REST_PEER_PID=$peer TOVRA_REST_ROUNDS=$rounds TOVRA_REST_SECONDS=$window TOVRA_REST_TABS=$tabs \
  xvfb-run -a build/tovra_desktop_tests --gtest_filter='PageTour.EachTabAtRestBesideAPeer' 2>&1 |
  grep -E "^at rest:|FAILED|Failure" || true
