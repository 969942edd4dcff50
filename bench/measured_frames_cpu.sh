#!/usr/bin/env bash
# CPU per archived picture of the station on a 1920x1080 JPEG network camera at 10 frames
# a second (bench/rtsp_camera_server, the moving ball at quality 85), archiving every
# frame at quality 90 with no display, so that the camera's pictures are stored as they
# came: with the overlay off each frame is only measured on its 1/8-scale decode; with
# the overlay on it is decoded in full, stamped and encoded. Beside them, gst-launch-1.0
# receiving the same stream (rtspsrc ! rtpjpegdepay) and storing each picture untouched
# (multifilesink), once also decoding each in full (tee to jpegdec ! fakesink) and once
# not. Each runs for SECONDS seconds (second argument, default 20) after a warm-up, in
# turns for ROUNDS rounds (third argument, default 2); CPU from /proc/<pid>/stat (utime
# + stime). Goals with the overlay off: at most 0.6 x receive-decode-store and at most
# 2 x receive-store. The station's CPU is also split between its threads that receive the
# stream (rtspsrc's UDP sources, jitter buffer and session) and the rest, most of it the
# image worker's 1/8-scale decode: what the station can never go below is what it costs
# to receive the stream plus that decode.
set -euo pipefail
build=${1:-build}
seconds=${2:-20}
rounds=${3:-2}
warmup=5
source "$(dirname "$0")/station_env.sh"
source "$(dirname "$0")/network_camera_measure.sh"
tick=$(getconf CLK_TCK)

coproc server { exec "$build/bench/rtsp_camera_server" 1920 1080 ball 85 0 10; }
read -r port <&"${server[0]}"
url="rtsp://127.0.0.1:$port/camera"
trap 'kill -TERM '"$server_PID"' 2>/dev/null || true; rm -rf "$work"' EXIT

folder="$work/cameras/network"
mkdir -p "$folder"
seed() {
  python3 "$(dirname "$0")/seed_store.py" "$OSTREVO_REGISTRY" 1 VideoOn=1 "Device=$real_devices" \
    "VideoFormat=1920x1080 24 bit" SaveEvery=100 A.JpegQuality=90 A.EnableArchving=1 A.Days=1 \
    "A.ArchivePath=$folder/" "$@"
}
seed A.EnableOverlay=0
add_network_camera "$url"

declare -A ticks_of files_of
add() { ticks_of[$1]=$(( ${ticks_of[$1]:-0} + $2 )); files_of[$1]=$(( ${files_of[$1]:-0} + $3 )); }

# The CPU ticks of the process's threads that receive an RTSP stream.
receiving_ticks() {
  local task total=0
  for task in /proc/"$1"/task/*; do
    case "$(cat "$task/comm" 2>/dev/null)" in
      udpsrc* | rtpjitterbuffer* | rtpsession* | rtspsrc*)
        total=$((total + $(awk '{print $14 + $15}' "$task/stat" 2>/dev/null || echo 0))) ;;
    esac
  done
  echo "$total"
}

run_station() {
  seed "A.EnableOverlay=$2" A.OverlayText=Porch
  "$build/bin/ostrevo" 2>>"$work/station-$1.log" &
  local pid=$! ticks files received
  ( sleep "$warmup"; receiving_ticks "$pid" > "$work/received-$1.first"
    sleep "$seconds"; receiving_ticks "$pid" > "$work/received-$1.last" ) &
  local watcher=$!
  read -r ticks files < <(measure "$pid" "$folder")
  wait "$watcher"
  received=$(( $(cat "$work/received-$1.last") - $(cat "$work/received-$1.first") ))
  stop "$pid"
  add "$1" "$ticks" "$files"
  add "$1_receiving" "$received" "$files"
}

run_gst() {
  local name=$1 out="$work/$1"
  shift
  mkdir -p "$out"
  gst-launch-1.0 -q rtspsrc location="$url" latency=200 ! rtpjpegdepay ! "$@" \
    multifilesink location="$out/%06d.jpg" >/dev/null &
  local pid=$! ticks files
  read -r ticks files < <(measure "$pid" "$out")
  stop "$pid"
  add "$name" "$ticks" "$files"
  rm -rf "$out"
}

# The four take turns, so a change in the machine's other load falls on all of them.
for ((round = 0; round < rounds; ++round)); do
  run_station overlay_off 0
  run_station overlay_on 1
  run_gst decode_store tee name=t t. ! queue ! jpegdec ! fakesink t. ! queue !
  run_gst store
done
grep -h "decoded" "$work"/station-*.log | tail -n 4 || true

report() {
  awk -v t="$tick" -v name="$1" -v s="${ticks_of[$1]}" -v n="${files_of[$1]}" 'BEGIN {
    if (n < 1) { printf "%s: nothing was written\n", name; exit 1 }
    printf "%-21s %5d pictures archived, %6.2f ms CPU per picture\n", name, n, 1000 * s / t / n }'
}
per() { awk -v s="${ticks_of[$1]}" -v n="${files_of[$1]}" -v t="$tick" 'BEGIN { print s / t / n }'; }
for name in overlay_off overlay_off_receiving overlay_on overlay_on_receiving decode_store store; do report "$name"; done
off=$(per overlay_off) on=$(per overlay_on) full=$(per decode_store) plain=$(per store)
received=$(per overlay_off_receiving)
awk -v off="$off" -v on="$on" -v full="$full" -v plain="$plain" -v received="$received" 'BEGIN {
  printf "station, overlay off: %.2f ms receiving, %.2f ms the rest (decode, measure, store)\n", 1000 * received, 1000 * (off - received)
  printf "station, overlay off / gst receive+decode+store: %.2f (goal at most 0.6)\n", off / full
  printf "station, overlay off / gst receive+store:        %.2f (goal at most 2)\n", off / plain
  printf "station, overlay on  / gst receive+decode+store: %.2f\n", on / full
}'
