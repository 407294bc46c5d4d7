#!/usr/bin/env bash
# Usage: window_test.sh <quillora executable>; runs inside an X server (xvfb-run).
set -euo pipefail
client=$1
source "$(dirname "$0")/client_env.sh"

# Starts the client, checks its window, then ends it: through the window manager's close
# ("close") or as the system does at logout or shutdown ("term": SIGTERM). Either way the
# engine is stopped, its cache folder deleted and the exit code is 0.
run_once() {
  local how=${1:-close}
  "$client" >"$home/client.log" 2>&1 &
  local pid=$!
  local windows=$(window_of "$pid")
  [ -n "$windows" ] || { cat "$home/client.log"; fail "no window appeared"; }
  [ "$(echo "$windows" | wc -l)" -eq 1 ] || fail "expected one top-level window, got: $windows"
  echo "$windows" | grep -q ' Quillora$' || fail "window title is not Quillora: $windows"
  local id=$(echo "$windows" | awk '{print $1}') state=""
  for _ in $(seq 50); do
    state=$(xprop -id "$id" _NET_WM_STATE 2>/dev/null) || true
    [[ $state == *MAXIMIZED_VERT* && $state == *MAXIMIZED_HORZ* ]] && break
    sleep 0.1
  done
  [[ $state == *MAXIMIZED_VERT* && $state == *MAXIMIZED_HORZ* ]] || fail "window not maximised: $state"

  local engine=""
  for _ in $(seq 100); do
    engine=$(pgrep -P "$pid") && break  # the engine is the one child
    sleep 0.1
  done
  [ -n "$engine" ] || { cat "$home/client.log"; fail "the engine did not start"; }
  mkdir -p "$TMPDIR/RcloneCache/chunks" && touch "$TMPDIR/RcloneCache/chunks/1"

  local start=$(date +%s%N)
  if [ "$how" = term ]; then kill -TERM "$pid"; else wmctrl -i -c "$id"; fi
  local code=0
  wait "$pid" || code=$?
  local elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$code" -eq 0 ] || { cat "$home/client.log"; fail "exit code $code after $how"; }
  # 2 s; an instrumented build, slower and checking for leaks on its way out, gets its factor.
  [ "$elapsed_ms" -le $((2000 * ${QUILLORA_TEST_TIME_FACTOR:-1})) ] || fail "closing took ${elapsed_ms} ms"
  ! kill -0 "$engine" 2>/dev/null || fail "the engine (process $engine) outlived the client after $how"
  [ ! -e "$TMPDIR/RcloneCache" ] || fail "the engine cache folder is still there after $how"
  grep -q "window close requested" "$home/client.log" "$home/data/logs/quillora.log" 2>/dev/null \
    || fail "the $how did not go through the window's close"
  ! grep -E '\.qml:[0-9]+(:[0-9]+)?: |QQmlApplicationEngine failed|QQmlComponent: ' "$home/client.log" \
    || fail "QML warnings or errors in the client's log"
  echo "$how: ended in ${elapsed_ms} ms with exit code 0"
}

run_once
fonts=$home/data/subtitle_fonts
[ -f "$fonts/Roboto-Regular.ttf" ] && [ -f "$fonts/NotoSansSymbols2-Regular.ttf" ] || fail "fonts not copied"
expected=$(mktemp)
cat > "$expected" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
    <dir>.</dir>
    <alias>
        <family>Cambria</family>
        <prefer><family>Roboto</family></prefer>
    </alias>
    <alias>
        <family>Arial</family>
        <prefer><family>Roboto</family></prefer>
    </alias>
    <alias>
        <family>Times New Roman</family>
        <prefer><family>Roboto</family></prefer>
    </alias>
    <match target="pattern">
        <edit name="family" mode="append_last">
            <string>Roboto</string>
            <string>Noto Sans Symbols2</string>
        </edit>
    </match>
    <cachedir>/data/data/quillora/cache</cachedir>
    <config></config>
</fontconfig>
CONF
cmp "$expected" "$fonts/fonts.conf" || fail "fonts.conf differs"
rm -f "$expected"

before=$(stat -c '%n %Y.%y' "$fonts"/*)
sleep 1.1
run_once
after=$(stat -c '%n %Y.%y' "$fonts"/*)
[ "$before" = "$after" ] || fail "second start touched the fonts"
run_once term
echo "PASS"
