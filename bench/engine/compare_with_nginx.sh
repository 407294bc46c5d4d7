#!/usr/bin/env bash
# Serves one file from quillora-engine and from nginx over loopback TLS and measures them
# side by side with public tools (medians):
#   - whole-file throughput (curl)
#   - one 64 KiB Range request in the middle of the file (curl, a new connection each)
#   - the same Range request while 64 TCP connections that send nothing stay open
#   - Range requests per second over 32 kept-alive connections (wrk)
# Rounds alternate between the servers, so that load from elsewhere on the machine falls on
# all of them alike.
#
#   bench/engine/compare_with_nginx.sh [build folder, default build] [file size in MB, default 1024]
#
# OTHER_ENGINE=/path/to/quillora-engine also measures that build of the engine (an earlier
# one, say) in the same rounds.
#
# Needs curl, wrk, bc and openssl (scripts/setup installs them), nginx (apt-get install nginx;
# left out of scripts/setup, as the package also starts a system web server), and
# engine_bench built (cmake --build build --target engine_bench).
set -euo pipefail
command -v nginx >/dev/null || { echo "nginx is not installed" >&2; exit 1; }

build=${1:-build}
size_mb=${2:-1024}
bin=$(cd "$build/bin" && pwd)
[ -x "$bin/engine_bench" ] || { echo "build engine_bench first" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
helpers=()
cleanup() {
  for fd in "${helpers[@]}"; do exec {fd}>&-; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Runs `program args...` until the returned descriptor (its standard input) is closed; waits
# for its first line of output.
start_helper() { # output-file program args...
  local output=$1; shift
  local fifo fd
  fifo=$(mktemp -u "$work/fifo.XXXX")
  mkfifo "$fifo"
  "$@" <"$fifo" >"$output" &
  exec {fd}>"$fifo"
  helpers+=("$fd")
  until [ -s "$output" ]; do sleep 0.05; done
}

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

mkdir -p "$work/www/show"
head -c "${size_mb}M" /dev/urandom >"$work/www/show/episode.mkv"
chmod -R a+rX "$work/www"
cat "$work/www/show/episode.mkv" >/dev/null # into the page cache

# nginx with a fresh EC P-256 certificate, like the engine's.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
nginx_port=$(free_port)
cat >"$work/nginx.conf" <<EOF
worker_processes auto;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/tmp-body; proxy_temp_path $work/tmp-proxy;
  fastcgi_temp_path $work/tmp-fcgi; uwsgi_temp_path $work/tmp-uwsgi; scgi_temp_path $work/tmp-scgi;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    root $work/www;
  }
}
EOF
nginx -c "$work/nginx.conf" -p "$work"

names=(nginx)
ports=("$nginx_port")
urls=("https://127.0.0.1:$nginx_port/show/episode.mkv")

# engine_bench starts the quillora-engine beside it.
serve_engine() { # name engine-executable
  mkdir -p "$work/$1"
  cp "$bin/engine_bench" "$work/$1/"
  cp "$2" "$work/$1/quillora-engine"
  start_helper "$work/$1.out" "$work/$1/engine_bench" --serve "$work/www/show"
  local port token
  read -r port token <"$work/$1.out"
  names+=("$1")
  ports+=("$port")
  urls+=("https://127.0.0.1:$port/stream/episode.mkv?token=$token")
}
serve_engine engine "$bin/quillora-engine"
[ -n "${OTHER_ENGINE:-}" ] && serve_engine other "$OTHER_ENGINE"

tag='X-Asset-Tag: quillora-stream-asset' # nginx ignores it
bytes=$((size_mb * 1024 * 1024))
middle=$((bytes / 2))
range="$middle-$((middle + 65535))"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

compare_curl() { # rounds, then curl arguments
  local rounds=$1; shift
  local i
  for i in "${!names[@]}"; do : >"$work/${names[$i]}.times"; done
  for _ in $(seq "$rounds"); do
    for i in "${!names[@]}"; do
      curl -sk -o /dev/null -w '%{time_total}\n' -H "$tag" "$@" "${urls[$i]}" >>"$work/${names[$i]}.times"
    done
  done
  for i in "${!names[@]}"; do
    local seconds
    seconds=$(median <"$work/${names[$i]}.times")
    if [ $# -eq 0 ]; then
      printf '  %-6s median %6.0f ms = %5.0f MB/s\n' "${names[$i]}" "$(echo "$seconds * 1000" | bc -l)" \
        "$(echo "$size_mb / $seconds" | bc -l)"
    else
      printf '  %-6s median %6.1f ms\n' "${names[$i]}" "$(echo "$seconds * 1000" | bc -l)"
    fi
  done
}

echo "== whole file, $size_mb MB, one connection, curl, 10 rounds"
compare_curl 10
echo "== 64 KiB Range request in the middle, curl (a new connection each), 100 rounds"
compare_curl 100 -r "$range"

echo "== the same, beside 64 idle TCP connections to each server, 20 rounds"
idle_from=${#helpers[@]}
for i in "${!names[@]}"; do
  start_helper "$work/idle-${names[$i]}.out" "$bin/engine_bench" --idle "${ports[$i]}" 64
done
sleep 0.5
compare_curl 20 -r "$range"
for fd in "${helpers[@]:$idle_from}"; do exec {fd}>&-; done
helpers=("${helpers[@]:0:$idle_from}")

echo "== 64 KiB Range requests over 32 kept-alive connections, wrk, 5 rounds of 5 s"
for i in "${!names[@]}"; do : >"$work/${names[$i]}.rates"; done
for _ in 1 2 3 4 5; do
  for i in "${!names[@]}"; do
    wrk -t2 -c32 -d5s -H "Range: bytes=$range" -H "$tag" "${urls[$i]}" |
      awk '/Requests\/sec/ {print $2}' >>"$work/${names[$i]}.rates"
  done
done
for i in "${!names[@]}"; do
  printf '  %-6s median %6.0f requests/s\n' "${names[$i]}" "$(median <"$work/${names[$i]}.rates")"
done
