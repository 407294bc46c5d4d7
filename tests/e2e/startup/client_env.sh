# Sourced by the start-up tests (inside an X server, xvfb-run): a fresh per-user folder with
# deployment settings for an unreachable backend, a window manager, and fail().
home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$home"' EXIT
export QUILLORA_HOME=$home QUILLORA_CONFIG=$home/quillora.json TMPDIR=$home/tmp
mkdir -p "$TMPDIR"
key=$(head -c 32 /dev/urandom | base64)
cat > "$QUILLORA_CONFIG" <<JSON
{"backendBaseUrl": "http://127.0.0.1:9",
 "firebase": {"apiKey": "test", "appId": "test", "messagingSenderId": "0", "projectId": "test",
              "authDomain": "localhost", "storageBucket": "test", "measurementId": ""},
 "supportChatUrl": "https://example.com/chat", "renewalUrl": "https://example.com/renew",
 "clientApiKey": "test-key", "engineCredentialsKey": "$key"}
JSON

fail() { echo "FAIL: $*" >&2; exit 1; }

openbox >/dev/null 2>&1 &
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

# The id of the one top-level window of process $1 (waits up to 15 s), or nothing.
window_of() {
  local windows=""
  for _ in $(seq 150); do
    # The window manager may not publish its client list yet: keep asking.
    windows=$(wmctrl -l -p 2>/dev/null | awk -v pid="$1" '$3 == pid') || true
    [ -n "$windows" ] && break
    sleep 0.1
  done
  echo "$windows"
}
