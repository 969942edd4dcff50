#!/usr/bin/env bash
# The window thread's CPU while the station shows live panes: the station in a real X
# server (Xvfb) in the eight-camera layout, the simulated capture card multiplexing its
# four video inputs at 100 ms (ten frames a second into the panes, with motion cells,
# meters and texts changing), every slot archiving. After a warm-up it reads the main
# thread's CPU time for SECONDS seconds (the second argument, default 30) and reports it
# as a share of one core, next to the whole process's. Needs xvfb-run.
set -euo pipefail
build=${1:-build}
seconds=${2:-30}
source "$(dirname "$0")/station_env.sh"
seed_multiplexing_card CamView=8

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$0/bin/ostrevo" 2>/dev/null &
  pid=$!
  ticks() { awk "{print \$14 + \$15}" "$1"; }
  sleep 5
  tick=$(getconf CLK_TCK)
  main0=$(ticks /proc/$pid/task/$pid/stat); all0=$(ticks /proc/$pid/stat)
  sleep "$1"
  main1=$(ticks /proc/$pid/task/$pid/stat); all1=$(ticks /proc/$pid/stat)
  kill -TERM $pid; wait $pid || true
  awk -v m=$((main1 - main0)) -v a=$((all1 - all0)) -v t="$tick" -v s="$1" "BEGIN {
    printf \"window thread: %.1f %% of one core; whole station: %.1f %%\\n\", 100 * m / t / s, 100 * a / t / s }"
' "$build" "$seconds"
