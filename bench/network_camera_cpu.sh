#!/usr/bin/env bash
# CPU per archived frame of the station on a network camera, next to GStreamer alone doing
# the same work: a local RTSP camera (bench/rtsp_camera_server, 640x480 JPEG over RTP at
# 15 frames a second, of the videotestsrc pattern given as the fourth argument, the moving
# ball unless told, at the JPEG quality given as the fifth, 85 unless told) is archived
# by the whole station (no display) saving ten frames a second (SaveEvery=100) at
# quality 75, then received by gst-launch-1.0, which keeps the same number of frames a
# second and decodes, converts, encodes at quality 75 and writes each to a file. A camera
# at quality 85 sends pictures finer than the station keeps, which it encodes again; at
# 75 or below it stores the camera's pictures as they come. Each runs for
# SECONDS seconds (second argument, default 20) after a warm-up, in turns for ROUNDS
# rounds (third argument, default 2); CPU from /proc/<pid>/stat (utime + stime). Goal:
# the station's CPU per archived frame at most 1.3 × gst-launch's per frame.
set -euo pipefail
build=${1:-build}
seconds=${2:-20}
rounds=${3:-2}
pattern=${4:-ball}
camera_quality=${5:-85}
warmup=5
source "$(dirname "$0")/station_env.sh"
source "$(dirname "$0")/network_camera_measure.sh"
tick=$(getconf CLK_TCK)

coproc server { exec "$build/bench/rtsp_camera_server" 640 480 "$pattern" "$camera_quality"; }
read -r port <&"${server[0]}"
url="rtsp://127.0.0.1:$port/camera"
trap 'kill -TERM '"$server_PID"' 2>/dev/null || true; rm -rf "$work"' EXIT

folder="$work/cameras/network"
mkdir -p "$folder"
python3 "$(dirname "$0")/seed_store.py" "$OSTREVO_REGISTRY" 1 VideoOn=1 "Device=$real_devices" \
  "VideoFormat=640x480 24 bit" SaveEvery=100 A.JpegQuality=75 A.EnableArchving=1 A.Days=1 "A.ArchivePath=$folder/"
add_network_camera "$url"

# GStreamer alone does the same work at the station's rate: it keeps as many frames a
# second as the station archived, decodes, converts and encodes them, and writes each to
# a file of its own. The two take turns, so a change in the machine's other load falls
# on both.
gst_folder="$work/gst"
mkdir -p "$gst_folder"
station=0 saved=0 gst=0 gst_saved=0
for ((round = 0; round < rounds; ++round)); do
  "$build/bin/ostrevo" 2>/dev/null &
  pid=$!
  read -r ticks files < <(measure "$pid" "$folder")
  stop "$pid"
  station=$((station + ticks)) saved=$((saved + files))
  rate=$(( (files + seconds / 2) / seconds ))
  gst-launch-1.0 -q rtspsrc location="$url" latency=200 ! rtpjpegdepay ! videorate drop-only=true max-rate="$rate" \
    ! jpegdec ! videoconvert ! jpegenc quality=75 ! multifilesink location="$gst_folder/%06d-$round.jpg" >/dev/null &
  pid=$!
  read -r ticks files < <(measure "$pid" "$gst_folder")
  stop "$pid"
  gst=$((gst + ticks)) gst_saved=$((gst_saved + files))
done

awk -v s="$station" -v n="$saved" -v g="$gst" -v m="$gst_saved" -v t="$tick" 'BEGIN {
  if (n < 1 || m < 1) { print "nothing was written"; exit 1 }
  sf = s / t / n; gf = g / t / m
  printf "station: %d frames archived, %.2f ms CPU per frame\n", n, 1000 * sf
  printf "gst-launch (rtspsrc ! rtpjpegdepay ! videorate ! jpegdec ! videoconvert ! jpegenc ! multifilesink): %d frames written, %.2f ms CPU per frame\n", m, 1000 * gf
  printf "station / gst-launch: %.2f (goal at most 1.3)\n", sf / gf
}'
