"""The player screen with the real backend, engine and libmpv drawing into the window: keys,
seeking, the next-episode button, the dialogs and full screen, driven as a screen-reader
and keyboard user would."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from demo_desk import DemoDesk  # noqa: E402
from quillora_ui import UiTestFailure, run  # noqa: E402


def sign_in_and_play(desk, email="vip@quillora.demo"):
    """The most viewed title's first episode playing for the demo account `email`; returns
    the title's (code, name)."""
    code, name = desk.most_viewed_title()
    desk.start_client()
    desk.sign_in_demo(email)
    desk.dismiss_welcome()
    open_title_and_play(desk, name, "Tập 1")
    desk.wait_position(lambda seconds: seconds >= 2, "playback to start")
    return code, name


def open_title_and_play(desk, name, episode):
    desk._xdotool("mousemove", "5", "995")  # no hover preview over the cards
    # The trending carousel turns its pages: the title's card shows on one of them.
    desk.press_near("push button", name, timeout=60)
    desk.near("panel", "Khu vực phát", timeout=20)
    check_title_screen_reads(desk)
    desk.press_node(desk.any_node("push button", episode))
    desk.player()


def check_title_screen_reads(desk):
    """A screen reader hears the panel headings of the title screen and the VIP account line."""
    for heading in ("Thông tin tài khoản:", "Định dạng & Chất lượng", "Giới thiệu", "Danh sách tập"):
        desk.near("heading", heading, showing=False, timeout=20)
    desk.name_starting("Tài khoản VIP: Không giới hạn lượt xem.", timeout=20)


def screenshot_dialog(desk, button, title, width, label):
    desk.press_player_control(button)
    dialog = desk.near("dialog", title, timeout=10)
    time.sleep(0.4)
    if desk.box(dialog)[2] != width:
        raise UiTestFailure("the dialog %r is %d wide, not %d" % (title, desk.box(dialog)[2], width))
    desk.screenshot(label)
    desk.key("Escape")
    desk.near_gone("dialog", title, timeout=10)


def player_keys_seek_next_episode_and_full_screen():
    with DemoDesk("player") as desk:
        code, name = sign_in_and_play(desk)

        # Space pauses: the position stops, and the controls stay although the pointer rests.
        video = desk.show_player_controls()
        desk.screenshot("controls")
        # Screen readers read the values of the progress bar and the volume slider.
        progress = desk.near("slider", "Thanh tiến trình", root=video).queryValue().currentValue
        volume = desk.near("slider", "Âm lượng", root=video).queryValue().currentValue
        if not 0 < progress < 1 or volume != 100:
            raise UiTestFailure("the sliders read %s and %s" % (progress, volume))
        desk.key("space")
        time.sleep(0.5)
        paused_at = desk.position_seconds()
        time.sleep(5)
        if desk.position_seconds() != paused_at:
            raise UiTestFailure("the position moved on after Space paused it")
        desk.near("push button", "Tập sau", root=desk.player(), timeout=1)

        # → seeks 10 s ahead, ← back, once per press.
        desk.key("Right")
        desk.wait_position(lambda seconds: seconds == paused_at + 10, "→ to seek to %d s" % (paused_at + 10), 10)
        desk.key("Left")
        desk.wait_position(lambda seconds: seconds == paused_at, "← to seek back to %d s" % paused_at, 10)

        # Back into the intro, the pill skips it.
        desk.key("Left")
        desk.wait_position(lambda seconds: seconds == 0, "← to seek to the start", 10)
        desk.press_near("push button", "Bỏ qua giới thiệu", root=desk.player(), timeout=10)
        desk.wait_position(lambda seconds: seconds == 5, "the pill to skip the intro", timeout=10)
        desk.near_gone("push button", "Bỏ qua giới thiệu", root=desk.player(), timeout=10)
        desk.key("space")
        desk.wait_position(lambda seconds: seconds > 5, "Space to play again")

        for button, title, width, label in (("Tốc độ phát", "Tốc độ phát", 300, "speed"),
                                            ("Audio", "Chọn Audio", 300, "audio"),
                                            ("Phụ đề", "Chọn Phụ đề", 300, "subtitles"),
                                            ("Danh sách tập", "Danh sách tập", 350, "episodes")):
            screenshot_dialog(desk, button, title, width, label)

        # The settings: the VIP switches them on for the next starts.
        desk.press_player_control("Cài đặt")
        settings = desk.near("dialog", "Cài đặt trình phát", timeout=10)
        desk.press_near("check box", "Tự động bỏ qua Intro", root=settings)
        time.sleep(0.5)
        desk.screenshot("settings")
        desk.press_near("push button", "Đóng", root=settings)
        desk.near_gone("dialog", "Cài đặt trình phát")

        # The next-episode button plays episode 2; back to episode 1, whose intro is skipped.
        desk.press_player_control("Tập sau")
        desk.near("heading", "Tập 2", root=desk.player(), showing=False, timeout=30)
        desk.press_player_control("Tập trước")
        desk.near("heading", "Tập 1", root=desk.player(), showing=False, timeout=30)
        started = time.monotonic()
        desk.wait_position(lambda seconds: seconds >= 5, "the intro to be skipped", timeout=10)
        if time.monotonic() - started > 4:
            raise UiTestFailure("the intro played instead of being skipped")

        # A double click enters full screen over the whole screen; Escape restores the window.
        desk.unmaximise()
        desk.place_window(120, 90, 1200, 800)
        before = desk.window_bounds()
        desk.pointer_to(desk.player(fresh=True))
        desk._xdotool("click", "--repeat", "2", "--delay", "120", "1")
        page = desk.near("panel", "Trình phát toàn màn hình", timeout=10)
        desk._player = desk.near("animation", "Trình phát video", root=page, timeout=10)
        desk._wait(lambda: desk.window_bounds() == (0, 0, 1600, 1000), "the window to cover the screen", 10)
        time.sleep(1)
        desk.screenshot("full-screen")
        desk.show_player_controls()
        desk.screenshot("full-screen-controls")
        desk.leave_full_screen(before)


if __name__ == "__main__":
    run([player_keys_seek_next_episode_and_full_screen])
