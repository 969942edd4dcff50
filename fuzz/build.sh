#!/usr/bin/env bash
# Builds the libFuzzer target for the viewer's JPEG reader with clang (address and
# undefined-behaviour sanitizers) into fuzz/out/, and with "run" also runs it:
#   fuzz/build.sh            build only
#   fuzz/build.sh run [secs] build, then fuzz for secs seconds (default 180)
# Not part of `make test`.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
out="$here/out"
mkdir -p "$out/corpus"
if ! command -v clang++ >/dev/null; then
  echo "fuzz/build.sh needs clang++ and its fuzzer runtime (Debian: clang, libclang-rt-14-dev)" >&2
  exit 1
fi
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
clang++ "${flags[@]}" \
  "$here/load_jpeg_file_fuzz.cpp" "$root/viewer/jpeg_reader.cpp" "$root/common/jpeg_common.cpp" \
  -ljpeg -o "$out/load_jpeg_file_fuzz"
echo "built $out/load_jpeg_file_fuzz"
if [ "${1:-}" = run ]; then
  seconds=${2:-180}
  # Start from the small seed images kept beside this script.
  cp -n "$here"/seeds/*.jpg "$out/corpus/"
  # Warnings of the library (corrupt data) go to stderr by design; keep the log short.
  "$out/load_jpeg_file_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -close_fd_mask=2 "$out/corpus"
fi
