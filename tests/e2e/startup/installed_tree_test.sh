#!/usr/bin/env bash
# Usage: installed_tree_test.sh <build folder>; runs inside an X server (xvfb-run).
# Installs the tree into a fresh prefix and starts the installed client through the command on
# the PATH, in review mode: a file missing from the installation fails here. The desktop entry
# and the AppStream metadata must pass their validators.
set -euo pipefail
build=$1
source "$(dirname "$0")/client_env.sh"
prefix=$home/prefix

cmake --install "$build" --prefix "$prefix" >"$home/install.log" || { cat "$home/install.log"; fail "install failed"; }
desktop-file-validate "$prefix/share/applications/app.quillora.Quillora.desktop" \
  || fail "the desktop entry is not valid"
appstreamcli validate --no-net "$prefix/share/metainfo/app.quillora.Quillora.metainfo.xml" \
  || fail "the AppStream metadata is not valid"
for size in 16 24 32 48 64 128 256 512; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/app.quillora.Quillora.png" ] || fail "no ${size} px icon"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/app.quillora.Quillora.svg" ] || fail "no scalable icon"

# The installed client, started by its link, must find the installed engine beside itself.
"$prefix/bin/quillora" --screenshot "$home/shot.png" --after 4000 >"$home/client.log" 2>&1 &
client=$!
engine=""
for _ in $(seq 100); do
  for child in $(pgrep -P "$client"); do
    [ "$(readlink "/proc/$child/exe")" = "$prefix/lib/quillora/data/quillora_assets/assets/bin/proxy" ] && engine=$child
  done
  [ -n "$engine" ] && break
  sleep 0.1
done
[ -n "$engine" ] || { cat "$home/client.log"; fail "the installed client started no engine from the installed tree"; }
code=0
wait "$client" || code=$?
[ "$code" -eq 0 ] || { cat "$home/client.log"; fail "the installed client ended with code $code"; }
[ -s "$home/shot.png" ] || fail "the installed client saved no screenshot"
echo "PASS"
