#!/usr/bin/env bash
# What the station costs on a 1080p MJPEG camera when it saves one frame a second, next to
# what it costs when it saves every frame: the whole station (no display) on the simulated
# MJPEG camera at 1920x1080, 30 fps, archiving with the overlay, for SECONDS seconds
# (the second argument, default 20) after a warm-up, once with SaveEvery=1000 and once
# with SaveEvery=33 (every frame at 30 fps). Each is CPU per second (utime + stime from
# /proc/<pid>/stat) minus the cost of the source itself: gst-launch-1.0 running the same
# videotestsrc → jpegenc chain into fakesink for the same time, measured in the same run. Goal: the station's own cost
# at one frame a second is at most 15 % of its own cost at every frame.
set -euo pipefail
build=${1:-build}
seconds=${2:-20}
warmup=5
source "$(dirname "$0")/station_env.sh"
camera=$((real_devices + 2))
tick=$(getconf CLK_TCK)

# CPU ticks a process spends in `seconds` seconds after the warm-up; it is then stopped.
ticks_of() {
  local pid=$1 t0 t1
  sleep "$warmup"
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill -TERM "$pid"
  wait "$pid" || true
  echo $((t1 - t0))
}

station_ticks() {
  local save_every=$1 folder="$work/cameras/every$1"
  rm -f "$OSTREVO_REGISTRY"
  mkdir -p "$folder"
  python3 "$(dirname "$0")/seed_store.py" "$OSTREVO_REGISTRY" 1 VideoOn=1 "Device=$camera" \
    "VideoFormat=1920x1080 24 bit" "SaveEvery=$save_every" A.EnableArchving=1 A.EnableOverlay=1 A.Days=1 \
    "A.ArchivePath=$folder/"
  "$build/bin/ostrevo" 2>/dev/null &
  ticks_of $!
}

source_ticks() {
  # The size is asked of the encoder's output, as the station's caps filter asks it, so
  # the source and encoder agree on the same raw format as in the station.
  gst-launch-1.0 -q videotestsrc is-live=true pattern=ball ! jpegenc \
    ! image/jpeg,width=1920,height=1080,framerate=30/1 ! fakesink >/dev/null &
  ticks_of $!
}

gst=$(source_ticks)
one=$(station_ticks 1000)
every=$(station_ticks 33)
saved_one=$(ls "$work/cameras/every1000" | wc -l)
saved_every=$(ls "$work/cameras/every33" | wc -l)

awk -v g="$gst" -v o="$one" -v e="$every" -v t="$tick" -v s="$seconds" -v n1="$saved_one" -v ne="$saved_every" 'BEGIN {
  gs = g / t / s; os = o / t / s; es = e / t / s
  printf "source alone (gst-launch videotestsrc ! jpegenc ! fakesink): %.3f CPU s per s\n", gs
  printf "station saving one frame a second: %.3f CPU s per s (%d files)\n", os, n1
  printf "station saving every frame:        %.3f CPU s per s (%d files)\n", es, ne
  printf "station minus source, one a second: %.3f; every frame: %.3f\n", os - gs, es - gs
  printf "one a second / every frame: %.1f %% (goal at most 15 %%)\n", 100 * (os - gs) / (es - gs)
}'
