"""Automatic full screen with the real backend, engine and libmpv: off, a start stays in the
window; switched on in the player's settings by a VIP, the next start opens the full-screen
player by itself once its tracks are known, and Escape gives the window back."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from demo_desk import DemoDesk  # noqa: E402
from quillora_ui import UiTestFailure, run  # noqa: E402
from test_player import sign_in_and_play  # noqa: E402

FULL_SCREEN_PAGE = "Trình phát toàn màn hình"


def full_screen_page_shown(desk):
    return desk._first(lambda node: node.getRoleName() == "panel" and node.name == FULL_SCREEN_PAGE) is not None


def vip_start_opens_full_screen_when_switched_on():
    with DemoDesk("auto-full-screen") as desk:
        code, name = sign_in_and_play(desk)
        if full_screen_page_shown(desk):
            raise UiTestFailure("the player went full screen with the setting off")
        window = desk.window_bounds()

        desk.press_player_control("Cài đặt")
        settings = desk.near("dialog", "Cài đặt trình phát", timeout=10)
        desk.press_near("check box", "Tự động Fullscreen", root=settings)
        desk.press_near("push button", "Đóng", root=settings)
        desk.near_gone("dialog", "Cài đặt trình phát")

        desk.press_player_control("Tập sau")
        page = desk.near("panel", FULL_SCREEN_PAGE, timeout=30)
        desk._player = desk.near("animation", "Trình phát video", root=page, timeout=10)
        desk.near("heading", "Tập 2", root=desk.player(), showing=False, timeout=30)
        desk._wait(lambda: desk.window_bounds() == (0, 0, 1600, 1000), "the window to cover the screen", 10)
        desk.screenshot("auto-full-screen")

        desk.leave_full_screen(window)


if __name__ == "__main__":
    run([vip_start_opens_full_screen_when_switched_on])
