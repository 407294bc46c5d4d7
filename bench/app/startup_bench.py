#!/usr/bin/env python3
"""Start-up time of the real client for a user with a large catalogue already synced.

Sets up a desk (Xvfb, window manager, D-Bus, a real backend with a synthetic catalogue),
signs in once and lets the first sync finish, then starts the client again and again, cold
(the system's page cache dropped and the client's cache folder removed; needs root) and warm
(right after another start). The session is not kept between starts here (no secret service
runs on this desk), so each start is timed in two legs: process start to the sign-in form,
and the press of "ĐĂNG NHẬP" to the main frame (the sign-in load with an up-to-date
catalogue: claims, device record, profile, an empty sync, merges), without the typing in
between. Each log line's arrival is noted to show where the time goes; the main frame counts
from its first log line.

    startup_bench.py [--titles 20000] [--runs 5]      (QUILLORA_BIN_DIR: build/bin)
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


def timed_start(desk):
    """Starts the client and signs in; returns {label: seconds} once the frame is on screen."""
    env = dict(desk.env, QUILLORA_HOME=desk.client_home, QUILLORA_CONFIG=desk.config_path)
    arrivals = []
    started = time.monotonic()
    desk.client = desk._spawn([os.path.join(BIN_DIR, "quillora")], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, bufsize=1)

    def read():
        for line in desk.client.stdout:
            arrivals.append((time.monotonic() - started, line.rstrip()))
    threading.Thread(target=read, daemon=True).start()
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
    options = parser.parse_args()
    results = {"cold": [], "warm": []}
    with Desk("startup-bench") as desk:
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
                result = timed_start(desk)
                stop(desk)
                results[kind].append(result)
                print(kind, ", ".join("%s %.2f" % item for item in result.items()), flush=True)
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
