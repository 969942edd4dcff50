#!/usr/bin/env bash
# Soak run of the station: the simulated capture card multiplexing four inputs at 100 ms,
# every slot archiving every frame with one minute of retention (150 files a slot), for
# MINUTES minutes (the second argument, else $MINUTES, else 10). Reports resident memory
# and open file descriptors at minute 1 and at the end, and each archive's file count
# against its limit; a station that holds more descriptors at the end than at minute 1
# has the new ones listed and fails the run.
set -euo pipefail
build=${1:-build}
minutes=${2:-${MINUTES:-10}}
(( minutes >= 2 )) || { echo "a soak runs for two minutes at least" >&2; exit 2; }
source "$(dirname "$0")/station_env.sh"
seed_multiplexing_card

"$build/bin/ostrevo" 2>"$work/stderr" &
pid=$!

# The station's descriptors, one a line: number and what it refers to. One that closes
# while it is being listed is left out.
descriptor_list() {
  find "/proc/$pid/fd" -mindepth 1 -printf '%f %l\n' 2>/dev/null | sort -n || true
}

# Keeps in $work/descriptors-MINUTE the fewest descriptors of ten listings over a second:
# an archive file that is being written during one listing is not one the station keeps.
held_descriptors() {
  local fewest="" list
  for _ in {1..10}; do
    list=$(descriptor_list)
    if [[ -z $fewest ]] || (( $(wc -l <<<"$list") < $(wc -l <<<"$fewest") )); then fewest=$list; fi
    sleep 0.1
  done
  echo "$fewest" >"$work/descriptors-$1"
}

report() {
  kill -0 "$pid" 2>/dev/null || { echo "minute $1: the station has ended"; cat "$work/stderr"; exit 1; }
  local rss
  rss=$(awk '/VmRSS/ {print $2, $3}' "/proc/$pid/status")
  held_descriptors "$1"
  echo "minute $1: resident $rss, open descriptors $(wc -l <"$work/descriptors-$1")"
  for s in A B C D; do printf '  %s: %s files (limit 150)\n' "$s" "$(ls "$work/cameras/Camera1$s" | wc -l)"; done
}
sleep 60
report 1
sleep $(( (minutes - 1) * 60 ))
report "$minutes"

status=0
first=$(wc -l <"$work/descriptors-1")
last=$(wc -l <"$work/descriptors-$minutes")
if (( last == first )); then
  echo "open descriptors: $first at minute 1, $last at minute $minutes: the same"
elif (( last < first )); then
  echo "open descriptors: $first at minute 1, $last at minute $minutes: fewer"
else
  echo "open descriptors: $first at minute 1, $last at minute $minutes; held at minute $minutes only:"
  comm -13 <(sort "$work/descriptors-1") <(sort "$work/descriptors-$minutes") | sed 's/^/  /'
  status=1
fi

kill -TERM "$pid"
wait "$pid" && echo "stopped cleanly" || echo "exit status $?"
cat "$work/stderr"
exit "$status"
