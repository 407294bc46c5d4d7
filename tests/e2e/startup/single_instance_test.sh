#!/usr/bin/env bash
# Usage: single_instance_test.sh <quillora executable>; runs inside an X server (xvfb-run).
# One client per per-user folder: a second start raises the first window (restored from
# minimised) and ends with code 0 within a second, before it starts anything; a lock left by
# a killed client does not block the next start; another per-user folder runs a client of its
# own. A missing session bus costs only the media controls.
set -euo pipefail
client=$1
source "$(dirname "$0")/client_env.sh"
factor=${QUILLORA_TEST_TIME_FACTOR:-1}

# Waits up to 5 s for the window manager's state of window $1 to match (or not, with "!") $2.
wait_for_state() {
  local id=$1 negate=$2 pattern=$3 state=""
  for _ in $(seq 50); do
    state=$(xprop -id "$id" _NET_WM_STATE 2>/dev/null) || true
    if [ "$negate" = "!" ]; then [[ $state != *$pattern* ]] && return 0
    else [[ $state == *$pattern* ]] && return 0; fi
    sleep 0.1
  done
  fail "window $id: _NET_WM_STATE is '$state'"
}
active_window() { printf '%d' "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')"; }
starts_logged() { grep -c "starting Quillora" "$QUILLORA_HOME/data/logs/quillora.log" || true; }

# The first client runs on a box without a session bus: it works on without media controls.
DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus "$client" >"$home/first.log" 2>&1 &
first=$!
id=$(window_of "$first" | awk '{print $1}')
[ -n "$id" ] || { cat "$home/first.log"; fail "the first client showed no window"; }
engine=""
for _ in $(seq 100); do engine=$(pgrep -P "$first") && break; sleep 0.1; done
[ -n "$engine" ] || fail "the first client started no engine"

xdotool windowminimize "$id"
wait_for_state "$id" "" HIDDEN
before=$(starts_logged)
start=$(date +%s%N)
code=0
"$client" >"$home/second.log" 2>&1 || code=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$code" -eq 0 ] || { cat "$home/second.log"; fail "the second start ended with code $code"; }
[ "$elapsed_ms" -le $((1000 * factor)) ] || fail "the second start took ${elapsed_ms} ms to hand over"
echo "second start handed over in ${elapsed_ms} ms"
wait_for_state "$id" "!" HIDDEN
wait_for_state "$id" "" MAXIMIZED_VERT
for _ in $(seq 50); do [ "$(active_window)" = "$(printf '%d' "$id")" ] && break; sleep 0.1; done
[ "$(active_window)" = "$(printf '%d' "$id")" ] || fail "the first window is not the active one after the hand-over"
[ "$(starts_logged)" = "$before" ] || fail "the second start went on into the client's start-up"
[ "$(pgrep -c -P "$first")" -eq 1 ] || fail "the first client no longer runs its one engine"
[ "$(grep -c "no session bus" "$QUILLORA_HOME/data/logs/quillora.log")" -eq 1 ] \
  || fail "a missing session bus is not logged once"

# A killed client leaves its lock file behind; the next start takes it over.
kill -9 "$first"
wait "$first" 2>/dev/null || true
[ -e "$QUILLORA_HOME/data/instance.lock" ] || fail "no lock file was left to test with"
"$client" >"$home/third.log" 2>&1 &
third=$!
id=$(window_of "$third" | awk '{print $1}')
[ -n "$id" ] || { cat "$home/third.log"; fail "a lock left by a killed client blocked the next start"; }

# Another per-user folder is another user: its client runs beside this one.
QUILLORA_HOME=$home/other "$client" >"$home/other.log" 2>&1 &
other=$!
[ -n "$(window_of "$other")" ] || { cat "$home/other.log"; fail "a client of another per-user folder did not start"; }

for pid in "$third" "$other"; do
  wmctrl -i -c "$(window_of "$pid" | awk '{print $1}')"
  code=0
  wait "$pid" || code=$?
  [ "$code" -eq 0 ] || fail "client $pid ended with code $code"
done
echo "PASS"
