"""The seek preview of the real player: the pointer over two spots of the progress bar shows
a card with the frame and time of each spot, two different pictures; inside the intro the
card says so."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from demo_desk import DemoDesk  # noqa: E402
from quillora_ui import UiTestFailure, run  # noqa: E402
from test_player import sign_in_and_play  # noqa: E402


def hover_bar(desk, bar, fraction):
    """Points at `fraction` of the bar and returns the card (its name is the time)."""
    # The first move brings back controls that hid while the video played; the second is
    # the hover over the bar.
    desk.show_player_controls()
    x, y, width, height = desk.box(bar)
    desk._xdotool("mousemove", str(x + int(width * fraction)), str(y + height // 2 - 2))
    time.sleep(0.3)
    desk._xdotool("mousemove", str(x + int(width * fraction) + 1), str(y + height // 2))
    return desk._wait(lambda: desk._first(lambda node: node.getRoleName() == "tool tip", desk.player()),
                      "the preview card", 10)


def card_with_frame(desk, bar, fraction, label):
    """The card at `fraction` once its frame is in, its time and a crop of its frame."""
    card = hover_bar(desk, bar, fraction)
    # The frame makes the card taller than the time alone; then it has faded in.
    desk._wait(lambda: desk.box(card)[3] > 60, "the frame on the card at %s" % fraction, 10)
    time.sleep(0.4)
    x, y, width, height = desk.box(card)
    desk.screenshot(label)
    return card.name, desk.crop((x + 2, y + 2, width - 4, height - 30), label + "-frame")


def hovering_two_spots_shows_two_frames():
    with DemoDesk("seek-preview") as desk:
        code, name = sign_in_and_play(desk)

        video = desk.show_player_controls()
        bar = desk.near("slider", "Thanh tiến trình", root=video)
        first_time, first = card_with_frame(desk, bar, 0.3, "preview-30")
        second_time, second = card_with_frame(desk, bar, 0.8, "preview-80")
        if first_time == second_time:
            raise UiTestFailure("both spots show the time %s" % first_time)
        if not desk.pixels_differ(first, second):
            raise UiTestFailure("the frames at %s and %s are the same picture" % (first_time, second_time))

        # The intro (the first 5 s) is named on the card.
        intro = hover_bar(desk, bar, 0.02)
        desk._wait(lambda: intro.name.startswith("Giới thiệu"), "the card to name the intro", 10)

        # Off the bar, the card goes.
        desk.pointer_to(video, dy=-100)
        desk._wait(lambda: desk._first(lambda node: node.getRoleName() == "tool tip", desk.player()) is None,
                   "the card to go", 10)


if __name__ == "__main__":
    run([hovering_two_spots_shows_two_frames])
