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
