#!/usr/bin/env bash
# Soak run of the station: the simulated capture card multiplexing four inputs at 100 ms,
# every slot archiving every frame with one minute of retention (150 files a slot), for
# MINUTES minutes (default 10). Reports resident memory and open file descriptors at
# minute 1 and at the end, and each archive's file count against its limit.
set -euo pipefail
build=${1:-build}
minutes=${MINUTES:-10}
source "$(dirname "$0")/station_env.sh"
card=$((real_devices + 1))
args=(VideoOn=1 Device=$card "VideoFormat=320x240 24 bit" EnableMux=1 MuxerSpeed=100)
for s in A B C D; do
  mkdir -p "$work/cameras/Camera1$s"
  args+=("$s.MuxerInputs=1" "$s.EnableArchving=1" "$s.EnableOverlay=1" "$s.Minutes=1"
         "$s.ArchivePath=$work/cameras/Camera1$s/")
done
python3 "$(dirname "$0")/seed_store.py" "$OSTREVO_REGISTRY" 1 "${args[@]}"

"$build/bin/ostrevo" 2>"$work/stderr" &
pid=$!
report() {
  local rss fds
  rss=$(awk '/VmRSS/ {print $2, $3}' "/proc/$pid/status")
  fds=$(ls "/proc/$pid/fd" | wc -l)
  echo "minute $1: resident $rss, open descriptors $fds"
  for s in A B C D; do printf '  %s: %s files (limit 150)\n' "$s" "$(ls "$work/cameras/Camera1$s" | wc -l)"; done
}
sleep 60
report 1
sleep $(( (minutes - 1) * 60 ))
report "$minutes"
kill -TERM "$pid"
wait "$pid" && echo "stopped cleanly" || echo "exit status $?"
cat "$work/stderr"
