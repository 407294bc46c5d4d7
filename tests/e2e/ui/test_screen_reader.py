"""Sign-in form, main frame and character page used with a screen reader and a keyboard only."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from quillora_ui import Desk, UiTestFailure, run  # noqa: E402

# What a screen reader can act on; each must carry a name.
CONTROL_ROLES = {"push button", "page tab", "text", "password text", "check box", "link"}


def check_every_control_named(desk, screen):
    unnamed = []
    for node in desk.controls():
        try:
            if node.getRoleName() in CONTROL_ROLES and not desk.label(node).strip():
                unnamed.append(desk.describe(node))
        except Exception:
            continue
    if unnamed:
        raise UiTestFailure("%s: controls without a name: %s" % (screen, unnamed))


def sign_in_by_accessible_press():
    """A screen reader's press on "ĐĂNG NHẬP" signs in, as a click does."""
    with Desk("press-sign-in") as desk:
        desk.add_user("an@example.vn", "secret1", "--vip")
        desk.start_client()
        desk.find("push button", "ĐĂNG NHẬP", timeout=30)
        check_every_control_named(desk, "sign-in form")
        desk.screenshot("sign-in")
        desk.sign_in("an@example.vn", "secret1")
        desk.find("push button", "Tài khoản", timeout=40)
        check_every_control_named(desk, "main frame")
        desk.screenshot("main-frame")


def keyboard_only_sign_in_and_character_page():
    """Tab order through the form, Enter on the button, Space on the frame's buttons, Escape
    out of the character page."""
    with Desk("keyboard") as desk:
        desk.add_user("an@example.vn", "secret1", "--vip")
        desk.start_client()
        desk.find("push button", "ĐĂNG NHẬP", timeout=30)
        desk.wait_focus("text", "Email")
        desk.type("an@example.vn")
        desk.key("Tab")
        desk.wait_focus("password text", "Mật khẩu")
        desk.type("secret1")
        desk.key("Tab")
        desk.wait_focus("push button", "ĐĂNG NHẬP")
        desk.key("Tab")
        desk.wait_focus("push button", "Đăng ký ngay")
        desk.key("shift+Tab")
        desk.wait_focus("push button", "ĐĂNG NHẬP")
        desk.key("Return")

        desk.find("push button", "Tài khoản", timeout=40)
        # Tab reaches the account button; Space opens the character page.
        for _ in range(20):
            node = desk.focused()
            if node is not None and desk.label(node) == "Tài khoản":
                break
            desk.key("Tab")
        desk.wait_focus("push button", "Tài khoản")
        desk.key("space")
        desk.wait_name("Hồ Sơ Tu Luyện")
        check_every_control_named(desk, "character page")
        desk.screenshot("character-page")
        # Escape leaves the page, and the keyboard is back on the account button.
        desk.key("Escape")
        desk.wait_gone("push button", "Quay lại")
        desk.wait_focus("push button", "Tài khoản")


if __name__ == "__main__":
    run([sign_in_by_accessible_press, keyboard_only_sign_in_and_character_page])
