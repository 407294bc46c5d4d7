"""Opening a title screen from a card on the home page: the time from the press on the card
to the first frame the client renders after it, over the demo catalogue, in the real app
(Xvfb, the real backend). Run by hand: /usr/bin/python3 bench/title/title_open.py [ROUNDS]

Frame times come from the scene graph's own timing lines (qt.scenegraph.time.renderloop) in
the client's debug log; the press is timed just before the accessible press is sent, so the
figure includes its delivery. The first frame of the page is the first one rendered from a
scene synchronised after the page's "title screen created" line (other animations on the
home page render frames of their own)."""

import datetime

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e/ui"))
os.environ.setdefault("QUILLORA_BIN_DIR", os.path.join(HERE, "../../build/bin"))
from demo_desk import DemoDesk  # noqa: E402


def open_once(desk, name, log):
    desk._xdotool("mousemove", "5", "995")  # no hover preview over the cards
    card = desk.near("push button", name, timeout=60)
    time.sleep(1)  # the home page idle: no frame in flight
    pressed = desk.now()
    desk.press_node(card)
    desk.near("panel", "Khu vực phát", timeout=20)
    time.sleep(1)
    created, frame = page_frame(log, pressed)
    return (frame - pressed) * 1000, (created - pressed) * 1000


def stamp_of(line):
    return datetime.datetime.fromisoformat(line.split(" ", 1)[0]).timestamp()


def page_frame(log, pressed):
    """The page's "title screen created" line after the press, and the first frame rendered
    from a scene synchronised after it: the GUI thread's polish, then the render thread's
    next frame start and its end. Lines are taken in the log's order, not by their
    millisecond stamps: the render thread finishes frames of the home page synchronised
    before the page existed, sometimes within the same millisecond as the page's line. The
    software render loop does all three on the GUI thread, in one line per frame."""
    created = None
    steps = ["[gui thread] polishAndSync: start", "syncAndRender: start", "syncAndRender: frame rendered"]
    for line in open(log, encoding="utf-8", errors="replace"):
        if created is None:
            if "title screen created" in line and stamp_of(line) >= pressed:
                created = stamp_of(line)
        elif "Frame rendered with 'software'" in line:
            return created, stamp_of(line)
        elif steps[0] in line:
            steps.pop(0)
            if not steps:
                return created, stamp_of(line)
    raise RuntimeError("no frame rendered after the page was created")


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    with DemoDesk("bench-title") as desk:
        code, name = desk.most_viewed_title()
        log = desk.start_signed_in("free@quillora.demo", "qt.scenegraph.time.renderloop.debug=true\nquillora.title.debug=true")
        times, created = [], []
        for _ in range(rounds):
            first, made = open_once(desk, name, log)
            times.append(first)
            created.append(made)
            desk.press_near("push button", "Quay lại")
            desk.near("heading", "ĐANG THỊNH HÀNH", timeout=20)
        print("\ncard press -> first frame of the title screen, %d rounds, Xvfb %s with no graphics processor"
              % (rounds, os.environ.get("SCREEN", "1600x1000")))
        print("median %.1f ms   first %.1f ms   min %.1f   max %.1f"
              % (statistics.median(times), times[0], min(times), max(times)))
        print("all: " + " ".join("%.0f" % t for t in times))
        print("of which press -> page created: median %.1f ms" % statistics.median(created))


if __name__ == "__main__":
    main()
