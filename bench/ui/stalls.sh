#!/usr/bin/env bash
# Stalls of the window's event loop over a big index: N recordings (default 98000) are made and
# indexed with sonnexctl beforehand, then the real program runs on a private Xvfb screen and is
# driven with xdotool: log in, open the list of all calls, move through it. The program
# writes each stall over 100 ms to its stall log (SONNEX_STALL_LOG); the script prints them by
# stage, with the longest of each.
# Usage: bench/ui/stalls.sh [BUILD_DIR]   (COUNT=98000 by default)
set -euo pipefail
build=$(realpath "${1:-build}")
count=${COUNT:-98000}
sonnex=$build/app/program/sonnex
sonnexctl=$build/tools/sonnexctl/sonnexctl
zelgen=$build/tools/zelgen/zelgen
work=$(mktemp -d "${TMPDIR:-/tmp}/sonnex-bench-stalls.XXXXXX")
export SONNEX_DATA_ROOT=$work/data XDG_RUNTIME_DIR=$work/run SONNEX_SOUND_OUTPUT=null
mkdir -m 0700 -p "$SONNEX_DATA_ROOT" "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
base=$SONNEX_DATA_ROOT/Quillmoor/Sonnex
log=$base/Log/SNX_Debug.txt
stalls=$work/stalls.txt
xvfb= app=
cleanup() {
    for pid in $app $xvfb; do kill "$pid" 2>/dev/null || true; done
    for pid in $app $xvfb; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$(($(date +%s) + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "stalls: no $what within $seconds s" >&2; exit 1; }
        sleep 0.2
    done
}
windows() { xdotool search --all --pid "$app" --onlyvisible --name '.' 2>/dev/null || true; }
dialog() { windows | { grep -vx -- "$main" || true; } | tail -n 1; }
has_dialog() { [ -n "$(dialog)" ]; }
no_dialog() { [ -z "$(dialog)" ]; }
keys_to() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers --delay 60 "$@"
}
logged() { grep -qF -- "$1" "$log"; }
# Each stage's stalls are those logged between its start and its end.
stage_start=0
begin() { stage=$1; stage_start=$(wc -l <"$stalls" 2>/dev/null || echo 0); }
report() {
    tail -n +"$((stage_start + 1))" "$stalls" |
        awk -v stage="$stage" '/stall/ { for (i = 1; i <= NF; ++i) if ($i == "stall") ms = $(i + 1);
                                  n++; if (ms + 0 > max) max = ms + 0 }
            END { printf "%-28s %6d stalls over 100 ms, longest %6d ms\n", stage, n, max }'
}

echo "stalls: making and indexing $count recordings" >&2
"$zelgen" tree "$work/calls" --count "$count" --seed 5 --plain --seconds 1-5 >/dev/null
"$sonnexctl" folders add "$work/calls" >/dev/null
"$sonnexctl" index >/dev/null

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
wait_for 20 "X display" test -s "$work/display"
export DISPLAY=:$(cat "$work/display")

SONNEX_STALL_LOG=$stalls "$sonnex" >/dev/null 2>&1 &
app=$!
wait_for 60 "first-start box" sh -c "[ \$(xdotool search --all --pid $app --onlyvisible --name . | wc -l) -ge 2 ]"
main=$(for w in $(windows); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$((WIDTH * HEIGHT)) $w"
done | sort -n | tail -n 1 | cut -d' ' -f2)
begin start
keys_to "$(dialog)" Return
password=$(sed -n 's:.*<Administrator>\(.*\)</Administrator>.*:\1:p' "$base/Configuration/install.xml")
wait_for 20 "login box" has_dialog
box=$(dialog)
xdotool windowfocus --sync "$box"
xdotool type --clearmodifiers --delay 15 Sonnex
keys_to "$box" Tab
xdotool type --clearmodifiers --delay 15 "$password"
report
begin "login ($count calls)"
keys_to "$box" Return
wait_for 60 "new-password offer" sh -c "[ -n \"\$(xdotool search --all --pid $app --onlyvisible --name . | grep -v -e $main -e $box)\" ]"
keys_to "$(dialog)" Escape
wait_for 60 "main window alone" no_dialog
wait_for 60 "login in the log" logged "Running instance registered"
sleep 3
report
begin "open all calls"
keys_to "$main" ctrl+1 Home Return
wait_for 120 "list of all calls" logged "query count() returns. $count"
sleep 3
report
begin "move through the list"
keys_to "$main" ctrl+0
xdotool key --clearmodifiers --delay 80 Down Down Down Down Down Next Next Next End Home
sleep 3
report
