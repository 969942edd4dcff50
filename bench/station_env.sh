# Sourced by the station scripts: a scratch folder removed on exit, the station's store,
# archives and lock files inside it, no display, and the number of real capture devices
# (the simulated ones follow them in the device list).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OSTREVO_REGISTRY="$work/registry.sqlite" OSTREVO_CAMERAS_DIR="$work/cameras" OSTREVO_SIMULATED_DEVICES=1
export XDG_RUNTIME_DIR="$work/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
real_devices=$(gst-device-monitor-1.0 Video/Source 2>/dev/null | grep -c 'Device found' || true)

# Camera 1 on the simulated capture card, multiplexing its four video inputs at 100 ms
# into slots A to D, each archiving with the overlay and one minute of retention; any
# further program values given (as seed_store.py takes them) are added.
seed_multiplexing_card() {
  local args=(VideoOn=1 "Device=$((real_devices + 1))" "VideoFormat=320x240 24 bit" EnableMux=1 MuxerSpeed=100 "$@")
  local s
  for s in A B C D; do
    mkdir -p "$work/cameras/Camera1$s"
    args+=("$s.MuxerInputs=1" "$s.EnableArchving=1" "$s.EnableOverlay=1" "$s.Minutes=1"
           "$s.ArchivePath=$work/cameras/Camera1$s/")
  done
  python3 "$(dirname "${BASH_SOURCE[0]}")/seed_store.py" "$OSTREVO_REGISTRY" 1 "${args[@]}"
}
