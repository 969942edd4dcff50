#!/usr/bin/env bash
# CPU seconds per archived frame of the whole station at 1280x720 on the simulated camera
# (overlay on, archiving every frame), next to gst-launch-1.0 encoding the same number
# of frames of the same size with jpegenc quality 75 into files, both whole processes.
set -euo pipefail
build=${1:-build}
seconds=${SECONDS_TO_RUN:-20}
source "$(dirname "$0")/station_env.sh"
mkdir -p "$work/cameras/Camera1A" "$work/gst"
camera=$real_devices
python3 "$(dirname "$0")/seed_store.py" "$OSTREVO_REGISTRY" 1 VideoOn=1 Device=$camera \
  "VideoFormat=1280x720 24 bit" SaveEvery=33 A.EnableArchving=1 A.EnableOverlay=1 A.Days=1 \
  "A.ArchivePath=$work/cameras/Camera1A/"

TIMEFORMAT='%U %S'
station_cpu=$( { time ( "$build/bin/ostrevo" 2>/dev/null & pid=$!; sleep "$seconds"; kill -TERM $pid; wait $pid ) ; } 2>&1 )
frames=$(ls "$work/cameras/Camera1A" | wc -l)
gst_cpu=$( { time gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=ball \
  ! video/x-raw,format=BGR,width=1280,height=720 ! videoconvert ! jpegenc quality=75 \
  ! multifilesink location="$work/gst/%06d.jpg" >/dev/null ; } 2>&1 )
python3 - "$frames" "$station_cpu" "$gst_cpu" <<'PY'
import sys
frames = int(sys.argv[1])
station = sum(map(float, sys.argv[2].split()))
gst = sum(map(float, sys.argv[3].split()))
print(f"frames archived: {frames}")
print(f"station: {station:.2f} CPU s, {1000 * station / frames:.2f} ms per frame")
print(f"gst-launch: {gst:.2f} CPU s, {1000 * gst / frames:.2f} ms per frame")
print(f"ratio station / gst-launch: {station / gst:.2f}")
PY
