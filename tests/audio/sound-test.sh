#!/usr/bin/env bash
# sound-test.sh TEST_PROGRAM
# Plays a 440 Hz tone through the player's Qt sound output into a private PulseAudio server with
# a null sink, records the sink's monitor and checks, with sox, that the tone was heard.
# Exits 77 (skipped) when pulseaudio, parec or sox is not installed.
set -euo pipefail
program=$1
for tool in pulseaudio pactl parec sox; do
  command -v "$tool" >/dev/null || { echo "sound-test: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sonnex-sound.XXXXXX")
export XDG_RUNTIME_DIR=$work/run SONNEX_DATA_ROOT=$work/data QT_QPA_PLATFORM=offscreen
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$SONNEX_DATA_ROOT"
server=
recorder=
cleanup() {
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

pulseaudio --daemonize=no --exit-idle-time=-1 -n --load="module-null-sink sink_name=snx_test" \
  --load=module-native-protocol-unix >"$work/pulse.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "sound-test: the sound server did not start"; cat "$work/pulse.log"; exit 1; }

parec -d snx_test.monitor --raw --format=s16le --rate=8000 --channels=1 >"$work/heard.raw" &
recorder=$!
sleep 0.3
"$program" --gtest_filter='QtSoundOutputTest.ATonePlaysToItsEndOnTheDefaultOutput' 2>&1 |
  tee "$work/test.log"
# A skip (no output device found) is a failure here: the server is there.
grep -q '\[  PASSED  \] 1 test' "$work/test.log" && ! grep -q '\[  SKIPPED \]' "$work/test.log" ||
  { echo "sound-test: the tone was not played"; exit 1; }
sleep 0.3
kill "$recorder"; wait "$recorder" 2>/dev/null || true
recorder=

# Only the tone: the silence recorded around it is trimmed from both ends.
stats=$(sox -t raw -r 8000 -e signed -b 16 -c 1 "$work/heard.raw" -n \
  silence 1 0.01 2% reverse silence 1 0.01 2% reverse stat 2>&1)
echo "$stats"
frequency=$(awk '/Rough   frequency/ {print $3}' <<<"$stats")
amplitude=$(awk '/Maximum amplitude/ {print $3}' <<<"$stats")
length=$(awk '/Length \(seconds\)/ {print $3}' <<<"$stats")
awk -v f="$frequency" -v a="$amplitude" 'BEGIN { exit !(a > 0.2 && f > 400 && f < 480) }' ||
  { echo "sound-test: heard ${frequency:-nothing} Hz at amplitude ${amplitude:-0}, expected 440 Hz"; exit 1; }
# The whole two-second tone, its end included.
awk -v l="$length" 'BEGIN { exit !(l > 1.9) }' ||
  { echo "sound-test: heard ${length:-0} s of the two-second tone"; exit 1; }
echo "sound-test: heard $length s at $frequency Hz"
