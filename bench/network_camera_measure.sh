# Sourced by the network camera CPU benchmarks (after station_env.sh): lists a network
# camera in the station's store, measures a running process and stops it. The caller sets
# `warmup` and `seconds`.

# Lists one network camera named Bench at `url` in the store the benchmark made.
add_network_camera() {
  local url=$1
  sqlite3 "$OSTREVO_REGISTRY" "
  INSERT INTO reg_keys VALUES (2147483650, 'Software\\Tolvane Software\\Ostrevo\\NetworkCameras');
  INSERT INTO reg_values VALUES (2147483650, 'Software\\Tolvane Software\\Ostrevo\\NetworkCameras', 'Count', 3, X'01000000');
  INSERT INTO reg_values VALUES (2147483650, 'Software\\Tolvane Software\\Ostrevo\\NetworkCameras', 'Name1', 1, CAST('Bench' || char(0) AS BLOB));
  INSERT INTO reg_values VALUES (2147483650, 'Software\\Tolvane Software\\Ostrevo\\NetworkCameras', 'Url1', 1, CAST('$url' || char(0) AS BLOB));"
}

# Measures a running process for `seconds` seconds after the warm-up: prints its CPU
# ticks and the number of files that appeared in the folder meanwhile.
measure() {
  local pid=$1 folder=$2 first last t0 t1
  sleep "$warmup"
  first=$(ls "$folder" | wc -l)
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  last=$(ls "$folder" | wc -l)
  echo "$((t1 - t0)) $((last - first))"
}

# Stops a measured process and waits for its end: the next station starts only once this
# one has let go of its camera number.
stop() {
  kill -TERM "$1"
  wait "$1" || true
}
