#!/usr/bin/env python3
"""The desktop integration's two figures, on the real client under a desk (Xvfb, window
manager, D-Bus session, the demo backend):

- hand-over: a second start of the client for the same per-user folder, from its process
  start to its exit (it raises the first window and ends), median of --runs;
- MPRIS PlayPause: from the call on the session bus to the PropertiesChanged that reports the
  player's new state, while a VIP plays the demo's long clip, median of --toggles.

    desktop_bench.py [--runs 10] [--toggles 20]        (QUILLORA_BIN_DIR: build/bin)
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e/ui"))
from demo_desk import DemoDesk  # noqa: E402
from mpris_client import Mpris  # noqa: E402
from quillora_ui import BIN_DIR  # noqa: E402
from test_player import open_title_and_play  # noqa: E402


def hand_over_ms(desk, runs):
    env = dict(desk.env, QUILLORA_HOME=desk.client_home, QUILLORA_CONFIG=desk.config_path)
    times = []
    for _ in range(runs):
        started = time.monotonic()
        done = subprocess.run([os.path.join(BIN_DIR, "quillora")], env=env, capture_output=True)
        times.append((time.monotonic() - started) * 1000)
        if done.returncode != 0:
            sys.exit("the second start ended with code %d" % done.returncode)
        time.sleep(0.3)
    return times


def play_pause_ms(mpris, toggles):
    times = []
    for index in range(toggles):
        wanted = "Paused" if index % 2 == 0 else "Playing"
        since = time.monotonic()
        mpris.call("PlayPause")
        times.append((mpris.wait_change("PlaybackStatus", lambda status: status == wanted, since) - since) * 1000)
        time.sleep(0.5)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--toggles", type=int, default=20)
    options = parser.parse_args()
    with DemoDesk("desktop-bench") as desk:
        _, name = desk.most_viewed_title()
        desk.start_client()
        desk.sign_in_demo("vip@quillora.demo")
        desk.dismiss_welcome()
        handovers = hand_over_ms(desk, options.runs)
        open_title_and_play(desk, name, "Tập 1")
        desk.wait_position(lambda seconds: seconds >= 2, "playback to start")
        toggles = play_pause_ms(Mpris(desk.env["DBUS_SESSION_BUS_ADDRESS"]), options.toggles)
    print("hand-over of a second start: median %.0f ms (min %.0f, max %.0f, %d runs)"
          % (statistics.median(handovers), min(handovers), max(handovers), len(handovers)))
    print("MPRIS PlayPause to PropertiesChanged: median %.1f ms (min %.1f, max %.1f, %d toggles)"
          % (statistics.median(toggles), min(toggles), max(toggles), len(toggles)))


if __name__ == "__main__":
    main()
