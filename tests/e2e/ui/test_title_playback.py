"""A free account watches a title end to end with the real backend, engine and libmpv: the
free views left, a locked VIP episode, video frames reaching the screen, a genre page over
the title pausing the playback, the view counted after a minute of play, and the resume
prompt taking the user back to where they left."""

import os
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from demo_desk import DemoDesk  # noqa: E402
from quillora_ui import UiTestFailure, run  # noqa: E402


def open_title(desk, name):
    desk._xdotool("mousemove", "5", "995")  # no hover preview over the cards
    desk.press_near("push button", name, timeout=60)
    return desk.near("panel", "Khu vực phát", timeout=20)


def locked_episode(desk):
    """The first episode button of the shown version that is announced as locked."""
    def match():
        for node in desk._breadth_first(desk.near("panel", "Danh sách tập", showing=False, timeout=5)):
            try:
                if node.getRoleName() == "push button" and "bị khóa" in node.description:
                    return node
            except Exception:
                continue
        return None
    return desk._wait(match, "a locked episode", 20)


def stored_position(desk, code):
    """The last position (s) saved for the title in the client's database, or None."""
    connection = sqlite3.connect("file:%s?mode=ro" % os.path.join(desk.client_home, "data", "QuilloraDatabase.db"),
                                 uri=True, timeout=5)
    try:
        row = connection.execute("SELECT MAX(last_position) FROM watch_progress WHERE movie_code = ?", (code,)).fetchone()
    finally:
        connection.close()
    return row[0] if row and row[0] else None


def settled_position(desk, timeout=20):
    """The position (s) of a paused player once two readings a second apart agree: seeks
    sent just before may still be landing."""
    readings = [desk.position_seconds()]

    def settled():
        time.sleep(1)
        readings.append(desk.position_seconds())
        return readings[-1] == readings[-2]
    try:
        desk._wait(settled, "the paused position to settle", timeout)
    except UiTestFailure:
        raise UiTestFailure("the paused player does not stay at one position: %s" % readings)
    return readings[-1]


def free_account_watches_and_resumes():
    with DemoDesk("title") as desk:
        code, name = desk.most_viewed_title()
        desk.start_client()
        desk.sign_in_demo("free@quillora.demo")
        desk.dismiss_welcome()
        media = open_title(desk, name)
        desk.near("label", "Lượt xem miễn phí còn lại: 7/7", showing=False, timeout=20)

        # A locked episode of the VIP version does not play for a free account.
        desk.press_node(desk.near("page tab", "VIP (Thuyết Minh)", showing=False))
        desk.press_node(locked_episode(desk))
        vip = desk.near("dialog", "Yêu Cầu VIP", timeout=10)
        desk.press_near("push button", "Đóng", root=vip)
        time.sleep(2)
        if desk._first(lambda node: node.name == "Trình phát video", None, True) is not None:
            raise UiTestFailure("a locked episode started playing for a free account")

        # Episode 1 of the free version plays: the media area's pixels change.
        desk.press_node(desk.near("page tab", "Free (Vietsub)", showing=False))
        box = desk.box(media)
        cover = desk.crop(box, "cover")
        desk.press_node(desk.any_node("push button", "Tập 1"))
        desk.player()
        desk.wait_position(lambda seconds: seconds >= 12, "playback to pass 12 s")
        first = desk.crop(box, "frame-1")
        time.sleep(1)
        second = desk.crop(box, "frame-2")
        if not desk.pixels_differ(cover, first) or not desk.pixels_differ(first, second):
            raise UiTestFailure("the media area does not show moving video")
        desk.screenshot("playing")

        # A genre page over the title pauses the playback and saves its position; back on the
        # title nothing resumes by itself: the user presses play.
        information = desk.near("panel", "Thông tin phim", showing=False, timeout=10)
        desk.press_node(desk.name_starting("Thể loại ", root=information))
        covered_at = desk._wait(lambda: stored_position(desk, code), "the position saved under the genre page", 10)
        desk.press_near("push button", "Quay lại")
        desk.near("panel", "Khu vực phát", timeout=20)
        paused_at = desk.position_seconds()
        if not covered_at - 2 <= paused_at <= covered_at + 2:
            raise UiTestFailure("saved %d s under the genre page, the player shows %d s" % (covered_at, paused_at))
        time.sleep(2)
        if desk.position_seconds() != paused_at:
            raise UiTestFailure("the playback went on under the genre page or after it")
        desk.press_player_control("Phát")
        desk.wait_position(lambda seconds: seconds > paused_at, "play after the genre page")
        x, y, width, height = desk.box(desk.player())
        desk._xdotool("mousemove", str(x + width // 2 - 40), str(y + height // 3), "click", "1")  # the keys go to the player

        # Past the first minute the view counts: one free view fewer. The keys seek 10 s ahead
        # each; the playback pauses there, well before the episode's end.
        desk.pointer_to(desk.player(), dx=-40)
        desk.pointer_to(desk.player(), dx=-30)
        for _ in range(5):
            desk.key("Right")
        desk.wait_position(lambda seconds: seconds >= 61, "the seeks to pass the first minute", 20)
        desk.key("space")
        desk.near("label", "Lượt xem miễn phí còn lại: 6/7", showing=False, timeout=20)
        # Back where more than 20 s remain, so leaving saves the position. Three steps back:
        # on a loaded machine the playback runs on a few seconds before the pause lands.
        desk.key("Left")
        desk.key("Left")
        desk.key("Left")
        desk.wait_position(lambda seconds: seconds <= 50, "← to seek back 20 s", 10)

        # Leaving saves the position; back on the title, "Có" resumes there. The position left
        # is the one the paused player settles at once the seeks have landed.
        left_at = settled_position(desk)
        desk.press_near("push button", "Quay lại")
        desk.near("heading", "ĐANG THỊNH HÀNH", timeout=20)
        try:
            saved_at = desk._wait(lambda: abs(stored_position(desk, code) - left_at) <= 1 and stored_position(desk, code),
                                  "the position saved on leaving", 10)
        except UiTestFailure:
            raise UiTestFailure("left at %d s, saved %s s" % (left_at, stored_position(desk, code)))
        desk._player = None
        open_title(desk, name)
        prompt = desk.near("dialog", "Tiếp tục xem?", timeout=20)
        desk.screenshot("resume-prompt")
        desk.press_near("push button", "Có", root=prompt)
        resumed = time.monotonic()
        desk.player(fresh=True)
        resumed_at = desk.wait_position(lambda seconds: seconds > 0, "the resumed playback to report")
        # The playback runs on while the tree is read: it may be ahead by the time that took.
        ahead = time.monotonic() - resumed
        if not saved_at - 2 <= resumed_at <= saved_at + ahead + 2:
            raise UiTestFailure("resumed at %d s, %.0f s after \"Có\", not at the %d s saved" % (resumed_at, ahead, saved_at))


if __name__ == "__main__":
    run([free_account_watches_and_resumes])
