"""The UI loop's frame interval and the client's CPU use while the player plays a 1080p clip
in the window, with the controls shown and hidden. Run by hand (Xvfb, the real backend,
engine and libmpv): /usr/bin/python3 bench/player/player_frames.py
With no graphics device the client draws with Qt Quick's software renderer; QT_QUICK_BACKEND=rhi
runs the same with OpenGL (Mesa's llvmpipe here), for comparison.

Frame times come from the scene graph's own timing lines (qt.scenegraph.time.renderloop) in the client's
debug log; CPU from /proc (user + system time of the client process)."""

import datetime
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e/ui"))
os.environ.setdefault("QUILLORA_BIN_DIR", os.path.join(HERE, "../../build/bin"))
from demo_desk import LONG_CLIP, DemoDesk  # noqa: E402

PHASE_SECONDS = 15


def make_1080p_clip(path, seconds=75):
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=%d" % seconds,
                    "-f", "lavfi", "-i", "sine=f=440:d=%d" % seconds,
                    "-map", "0", "-map", "1", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-b:a", "96k", "-metadata:s:a:0", "language=chi", path], check=True)


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def frame_times(log, start, end):
    """Times (s since the epoch) of the frames rendered between start and end."""
    times = []
    for line in open(log, encoding="utf-8", errors="replace"):
        # The OpenGL render loop's line, then the software one's.
        if "syncAndRender: frame rendered" not in line and "Frame rendered with 'software'" not in line:
            continue
        stamp = datetime.datetime.fromisoformat(line.split(" ", 1)[0]).timestamp()
        if start <= stamp <= end:
            times.append(stamp)
    return times


def summary(name, times, cpu):
    intervals = sorted((b - a) * 1000 for a, b in zip(times, times[1:]))
    if len(intervals) < 2:
        print("%-28s too few frames (%d)" % (name, len(times)))
        return
    p95 = intervals[min(len(intervals) - 1, int(len(intervals) * 0.95))]
    print("%-28s frames %4d  interval median %6.1f ms  p95 %6.1f ms  client CPU %5.1f %%"
          % (name, len(times), statistics.median(intervals), p95, cpu * 100 / PHASE_SECONDS))


def main():
    with DemoDesk("bench-frames") as desk:
        make_1080p_clip(os.path.join(desk.backend_data, "storage", "demo", "clips", LONG_CLIP))
        code, name = desk.most_viewed_title()
        log = desk.start_signed_in("vip@quillora.demo", "qt.scenegraph.time.renderloop.debug=true")
        desk._xdotool("mousemove", "5", "995")
        desk.press_near("push button", name, timeout=60)
        desk.near("panel", "Khu vực phát", timeout=20)
        desk.press_node(desk.any_node("push button", "Tập 1"))
        video = desk.player()
        desk.wait_position(lambda seconds: seconds >= 6, "playback")
        pid = desk.client.pid

        # Controls shown: the pointer moves over the video every half second.
        x, y, width, height = desk.box(video)
        start, cpu = desk.now(), cpu_seconds(pid)
        while desk.now() - start < PHASE_SECONDS:
            desk._xdotool("mousemove", str(x + width // 2 + int(time.time() * 10) % 40), str(y + height // 2))
            time.sleep(0.3)
        shown = (frame_times(log, start, desk.now()), cpu_seconds(pid) - cpu)

        # Controls hidden: no activity for longer than the hide delay, then measure.
        time.sleep(5)
        start, cpu = desk.now(), cpu_seconds(pid)
        time.sleep(PHASE_SECONDS)
        hidden = (frame_times(log, start, desk.now()), cpu_seconds(pid) - cpu)

        renderer = "OpenGL" if os.environ.get("QT_QUICK_BACKEND") == "rhi" else "the renderer the client chose"
        print("\n1080p30 clip in the title screen's player, Xvfb %s, %s" % (os.environ.get("SCREEN", "1600x1000"), renderer))
        summary("controls shown", *shown)
        summary("controls hidden", *hidden)


if __name__ == "__main__":
    main()
