"""The sign-out buttons of the blocking screens, pressed as a screen reader presses them."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from quillora_ui import Desk, run  # noqa: E402


def account_error_screen_signs_out():
    """Claims that cannot be loaded: "Xác thực thất bại", then back to the sign-in form."""
    with Desk("account-error") as desk:
        desk.add_user("an@example.vn", "secret1")
        desk.change_config(backendBaseUrl="http://127.0.0.1:9")  # the functions are unreachable
        desk.start_client()
        desk.sign_in("an@example.vn", "secret1")
        desk.wait_name("Xác thực thất bại", timeout=30)
        desk.screenshot("account-error")
        desk.press("push button", "Đăng xuất và thử lại")
        desk.find("push button", "ĐĂNG NHẬP")
        desk.wait_gone("push button", "Đăng xuất và thử lại")


def night_closure_switches_account():
    """A free account in the evening (UTC+7) meets the night closure; its button signs out."""
    with Desk("night-closure") as desk:
        desk.add_user("free@example.vn", "secret1")
        desk.start_client(vietnam_hour=19)
        desk.sign_in("free@example.vn", "secret1")
        desk.wait_name("Thông Báo Hệ Thống", timeout=30)
        desk.screenshot("night-closure")
        desk.press("push button", "Đổi tài khoản VIP")
        desk.find("push button", "ĐĂNG NHẬP")
        desk.wait_gone("push button", "Đổi tài khoản VIP")


if __name__ == "__main__":
    run([account_error_screen_signs_out, night_closure_switches_account])
