#!/usr/bin/env python3
"""Start-up time of the real client for a user with a large catalogue already synced.

Sets up a desk (Xvfb, window manager, D-Bus, a real backend with a synthetic catalogue),
signs in once and lets the first sync finish, then starts the client again and again, cold
(the system's page cache dropped and the client's cache folder removed; needs root) and warm
(right after another start). Each log line's arrival is noted to show where the time goes;
the main frame counts from its first log line.

Two kinds of start:
- signed in (--signed-in): a Secret Service (gnome-keyring, unlocked, in the desk's own
  folder) keeps the session, so each start goes from the process start straight to the main
  frame, as a returning user's does;
- signing in (default): no secret service runs, so each start is timed in two legs: process
  start to the sign-in form, and the press of "ĐĂNG NHẬP" to the main frame (the sign-in load
  with an up-to-date catalogue: claims, device record, profile, an empty sync, merges),
  without the typing in between.

    startup_bench.py [--signed-in] [--titles 20000] [--runs 5]      (QUILLORA_BIN_DIR: build/bin)
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e/ui"))
from quillora_ui import BIN_DIR, Desk  # noqa: E402

GENERATOR = os.path.join(HERE, "../data/generate_catalogue_body.py")
FRAME_BUILT = "[POLLING] Desktop platform detected"  # the main frame's first line
STARTING = [  # (label, a text of the log line), seconds since the process start
    ("process up, logging", "[AppLifecycle] starting"),
    ("gates read, engine started", "streaming engine started"),
]
SIGNING_IN = [  # seconds since the press of "ĐĂNG NHẬP"
    ("signed in", "signed in user"),
    ("badges loaded", "NewEpisodeTracker: "),
    ("main frame built", FRAME_BUILT),
]
SIGNED_IN = [  # seconds since the process start, for a session kept in the keychain
    ("process up, logging", "[AppLifecycle] starting"),
    ("window's QML loaded", "the window's QML loaded"),
    ("gates read", "the gates decided"),
    ("session restored", "restored the session of user"),
    ("badges loaded", "NewEpisodeTracker: "),
    ("main frame built", FRAME_BUILT),
]


def prepare(desk, titles):
    body = os.path.join(desk.dir, "catalogue.json")
    subprocess.run([sys.executable, GENERATOR, "--records", str(titles), "--out", body], check=True)
    with open(body, encoding="utf-8") as stream:
        records = json.load(stream)["movies"]
    for record in records:  # no poster hosts here: image loads would only add failures
        record.pop("thumbnail_1", None)
        record.pop("banner", None)
    with open(body, "w", encoding="utf-8") as stream:
        json.dump({"movies": records}, stream, ensure_ascii=False)
    desk.backend_cli("import-catalogue", "--data", desk.backend_data, body)
    desk.add_user("bench@example.vn", "secret1", "--vip")


def start_secret_service(desk):
    """gnome-keyring on the desk's bus, its login keyring created unlocked in the desk's
    folder: the client keeps its session there without any prompt."""
    home = os.path.join(desk.dir, "keyring-home")
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    env = dict(desk.env, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"))
    daemon = desk._spawn(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"], env=env,
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    daemon.stdin.write(b"bench-keyring")
    daemon.stdin.close()
    desk._wait(lambda: subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                       "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer.Ping"],
                                      env=desk.env, capture_output=True).returncode == 0, "the secret service")


def preferences(desk):
    path = os.path.join(desk.client_home, "config", "preferences.json")
    return json.load(open(path, encoding="utf-8")) if os.path.exists(path) else {}


def stop(desk):
    desk.client.send_signal(signal.SIGTERM)
    desk.client.wait(20)


def first_arrival(arrivals, text, since):
    for at, line in arrivals:
        if at >= since and text in line:
            return at - since
    return None


def spawn_client(desk):
    """Starts the client; returns its start time and the list its log lines arrive in."""
    env = dict(desk.env, QUILLORA_HOME=desk.client_home, QUILLORA_CONFIG=desk.config_path, **desk.clock)
    arrivals = []
    started = time.monotonic()
    desk.client = desk._spawn([os.path.join(BIN_DIR, "quillora")], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, bufsize=1)

    def read():
        for line in desk.client.stdout:
            arrivals.append((time.monotonic() - started, line.rstrip()))
    threading.Thread(target=read, daemon=True).start()
    return started, arrivals


def timed_signed_in_start(desk, timeline=None):
    """Starts the client with the session kept; returns {label: seconds} once the frame is on
    screen. `timeline`, a list, receives every log line with its arrival."""
    _, arrivals = spawn_client(desk)
    desk.find("push button", "Đăng xuất", timeout=120)
    if timeline is not None:
        timeline[:] = list(arrivals)
    found = {label: first_arrival(arrivals, text, 0) for label, text in SIGNED_IN}
    return {label: value for label, value in found.items() if value is not None}


def timed_start(desk):
    """Starts the client and signs in; returns {label: seconds} once the frame is on screen."""
    started, arrivals = spawn_client(desk)
    found = {}
    desk.find("push button", "ĐĂNG NHẬP", timeout=120)
    found["sign-in form on screen"] = time.monotonic() - started
    for label, text in STARTING:
        found[label] = first_arrival(arrivals, text, 0)
    desk.wait_focus("text", "Email")
    desk.type("bench@example.vn")
    desk.key("Tab")
    desk.wait_focus("password text", "Mật khẩu")
    desk.type("secret1")
    pressed = time.monotonic() - started
    desk.press("push button", "ĐĂNG NHẬP")
    # Only a point to wait for: walking the accessibility tree of a full home page takes
    # seconds itself, so the frame's time comes from its log line.
    desk.find("push button", "Đăng xuất", timeout=120)
    for label, text in SIGNING_IN:
        found["press to " + label] = first_arrival(arrivals, text, pressed)
    return {label: value for label, value in found.items() if value is not None}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--titles", type=int, default=20000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--signed-in", action="store_true", help="the session kept in a keychain")
    parser.add_argument("--timeline", action="store_true", help="signed in: print the last warm start's log lines")
    options = parser.parse_args()
    results = {"cold": [], "warm": []}
    timeline = []
    with Desk("startup-bench") as desk:
        if options.signed_in:
            start_secret_service(desk)
        prepare(desk, options.titles)
        desk.start_client()
        desk.sign_in("bench@example.vn", "secret1")
        desk.find("push button", "Đăng xuất", timeout=600)
        desk._wait(lambda: "last_sync_timestamp" in preferences(desk), "the first sync", timeout=600)
        stop(desk)
        size = os.path.getsize(os.path.join(desk.client_home, "data", "QuilloraDatabase.db"))
        print("catalogue: %d titles, database %.1f MB" % (options.titles, size / 1e6), flush=True)
        for _ in range(options.runs):
            for kind in ("cold", "warm"):
                if kind == "cold":
                    shutil.rmtree(os.path.join(desk.client_home, "cache"), ignore_errors=True)
                    subprocess.run(["sync"])
                    try:
                        with open("/proc/sys/vm/drop_caches", "w") as caches:
                            caches.write("3\n")
                    except OSError:
                        print("cannot drop the page cache (not root?): cold runs are only cache-less",
                              flush=True)
                if options.signed_in:
                    result = timed_signed_in_start(desk, timeline if kind == "warm" else None)
                else:
                    result = timed_start(desk)
                stop(desk)
                results[kind].append(result)
                print(kind, ", ".join("%s %.2f" % item for item in result.items()), flush=True)
    if options.timeline and timeline:
        print("\nthe last warm start, seconds since the process start")
        for at, line in timeline:
            print("%6.3f  %s" % (at, line[:160]))
    if options.signed_in:
        labels = [label for label, _ in SIGNED_IN]
    else:
        labels = ([label for label, _ in STARTING] + ["sign-in form on screen"]
                  + ["press to " + label for label, _ in SIGNING_IN])
    print("\nmedians over %d runs, seconds" % options.runs)
    print("%-34s %8s %8s" % ("", "cold", "warm"))
    for label in labels:
        row = []
        for kind in ("cold", "warm"):
            values = [run[label] for run in results[kind] if label in run]
            row.append("%8.2f" % statistics.median(values) if values else "%8s" % "-")
        print("%-34s %s" % (label, " ".join(row)))


if __name__ == "__main__":
    main()
