"""Starting an episode on the title screen: the time from the press on an episode button to
the first video frame on screen, in the real app (Xvfb, the real backend, engine and libmpv),
beside libmpv alone opening the same file into a window of the same size.
Run by hand: /usr/bin/python3 bench/title/episode_start.py [ROUNDS] [--no-sound-server]

Each round starts an episode other than the one playing (episodes 2 and 3 of the free
version in turn, never resumed; a VIP account, as a free one has seven starts a day): the start stops the playing one, fetches new secure data
and starts the engine again, as a new episode does.

"First video frame on screen" is the client's "start: the first video frame is on screen"
line: written on the render thread when the window frame holding the first video frame the
player's render context drew has been swapped. The direct open (bin/title_direct_open) takes
the same moment in its own window: the swap after the first paint that drew a video frame.
The press is timed just before the accessible press is sent, so the figure includes its
delivery. The split comes from the stamps of the start's log lines. The app's player is paused
before the direct opens, so they do not share the processor with its playback.

A desktop has a sound server; this machine has no sound device. Without one, libmpv tries
every audio output in turn at each open, and the last of them (SDL) gives up after ~100 ms,
before the first frame or after it, at random. So both sides get a PulseAudio server with a
null sink when `pulseaudio` is installed (scripts/setup installs it); --no-sound-server
leaves it out."""

import datetime
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e/ui"))
os.environ.setdefault("QUILLORA_BIN_DIR", os.path.join(HERE, "../../build/bin"))
from demo_desk import DemoDesk  # noqa: E402
from quillora_ui import BIN_DIR  # noqa: E402

EPISODES = ("2", "3")
SHOWN = "start: the first video frame is on screen"

# The steps of a start, by the beginning of their log line, in the order they end.
STEPS = [
    ("the engine ended", "press, stop, the engine's end"),
    ("start: the previous playback stopped", "the settle after the stop"),
    ("start: access granted", "access"),
    ("start: secure data received", "challenge + secure data"),
    ("the runner's start call returned", "engine: the runner's start call"),
    ("the engine listens on port", "engine: readiness probes"),
    ("the engine took its configuration", "engine: configuration"),
    ("start: the player was created", "player created and configured"),
    ("start: the video surface was ready", "video surface ready"),
    ("start: the duration was known", "libmpv: open to duration"),
    (SHOWN, "first frame on screen"),
]


def stamp_of(line):
    return datetime.datetime.fromisoformat(line.split(" ", 1)[0]).timestamp()


def start_lines(log, pressed):
    """The stamps of the start's step lines after the press, up to the frame on screen."""
    found = {}
    for line in open(log, encoding="utf-8", errors="replace"):
        message = line.split(": ", 1)[-1] if " quillora." in line else ""
        if not message or stamp_of(line) < pressed:
            continue
        for start, _ in STEPS:
            if message.startswith(start) and start not in found:
                found[start] = stamp_of(line)
        if SHOWN in found:
            return found
    return None


def split(found, pressed):
    """Milliseconds of each step: from the end of the step before it (the press first)."""
    steps, last = {}, pressed
    for start, name in STEPS:
        if start in found:
            steps[name] = (found[start] - last) * 1000
            last = found[start]
    return steps


def episode_files(desk, code):
    """Episode key -> the clip it plays, from the backend's storage records."""
    connection = sqlite3.connect("file:%s?mode=ro" % os.path.join(desk.backend_data, "backend.sqlite3"), uri=True)
    try:
        source = json.loads(connection.execute("SELECT source FROM movies WHERE code = ?", (code,)).fetchone()[0])
    finally:
        connection.close()
    episodes = source["storage"]["episodes"]
    clips = os.path.join(desk.backend_data, "storage", "demo", "clips")
    return {key: os.path.join(clips, episodes["Vietsub/" + key]["filename"]) for key in EPISODES}


def direct_opens(desk, path, rounds, width, height):
    done = subprocess.run([os.path.join(BIN_DIR, "title_direct_open"), path, str(rounds), str(width), str(height)],
                          env=desk.env, capture_output=True, text=True, check=True)
    return [float(line) for line in done.stdout.split()]


def start_sound_server(desk):
    """A PulseAudio server with a null sink for the desk's processes; none without pulseaudio."""
    if not shutil.which("pulseaudio"):
        return None
    folder = os.path.join(desk.dir, "pulse")
    os.makedirs(folder)
    socket = os.path.join(folder, "native")
    env = dict(desk.env, PULSE_RUNTIME_PATH=folder, PULSE_STATE_PATH=folder)
    server = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L", "module-null-sink",
                               "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % socket],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desk._wait(lambda: os.path.exists(socket), "the sound server", 10)
    desk.env["PULSE_SERVER"] = "unix:" + socket
    return server


def report(name, values):
    print("%-34s median %7.1f ms   (min %.1f, max %.1f, n=%d)"
          % (name, statistics.median(values), min(values), max(values), len(values)))


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--no-sound-server"]
    rounds = int(arguments[0]) if arguments else 10
    with DemoDesk("bench-episode") as desk:
        sound = start_sound_server(desk) if "--no-sound-server" not in sys.argv else None
        try:
            measure(desk, rounds, sound is not None)
        finally:
            if sound:
                sound.terminate()
                sound.wait()


def measure(desk, rounds, with_sound_server):
    code, name = desk.most_viewed_title()
    log = desk.start_signed_in("vip@quillora.demo", "quillora.playback.debug=true\nquillora.engine.debug=true\n"
                                                    "qt.scenegraph.time.renderloop.debug=true")
    desk._xdotool("mousemove", "5", "995")  # no hover preview over the cards
    desk.press_near("push button", name, timeout=60)
    media = desk.near("panel", "Khu vực phát", timeout=20)
    _, _, width, height = desk.box(media)
    desk.press_node(desk.near("page tab", "Free (Vietsub)", showing=False))
    files = episode_files(desk, code)

    whole, steps, played = [], {}, []
    loads = [os.getloadavg()[0]]
    for round_ in range(rounds + 1):  # the first start, of a cold engine and player, is left out
        key = EPISODES[round_ % 2]
        button = desk.any_node("push button", "Tập " + key)
        time.sleep(1.5)  # the previous episode plays on; no start step in flight
        pressed = desk.now()
        desk.press_node(button)
        found = desk._wait(lambda: start_lines(log, pressed), "the first video frame of episode " + key, 30)
        if round_ == 0:
            continue
        whole.append((found[SHOWN] - pressed) * 1000)
        played.append(files[key])
        for step, value in split(found, pressed).items():
            steps.setdefault(step, []).append(value)
    loads.append(os.getloadavg()[0])

    desk.press_player_control("Tạm dừng")
    direct = []
    for key in EPISODES:
        direct += direct_opens(desk, files[key], sum(1 for path in played if path == files[key]), width, height)
    loads.append(os.getloadavg()[0])

    print("\nepisode press -> first video frame on screen, %d rounds (episodes %s in turn), media area %dx%d,"
          " Xvfb with no graphics processor, %s; load average %s"
          % (rounds, " and ".join(EPISODES), width, height, "a PulseAudio null sink" if with_sound_server else "no sound server",
             " / ".join("%.2f" % load for load in loads)))
    report("the app: press -> frame on screen", whole)
    report("libmpv alone: open -> frame", direct)
    print("%-34s median %7.1f ms" % ("difference (medians)", statistics.median(whole) - statistics.median(direct)))
    print("all (app): " + " ".join("%.0f" % value for value in whole))
    print("all (direct): " + " ".join("%.0f" % value for value in direct))
    print("\nsplit (from the end of the step before; medians):")
    for _, step in STEPS:
        if step in steps:
            report("  " + step, steps[step])


if __name__ == "__main__":
    main()
