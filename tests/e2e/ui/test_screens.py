"""What the gates, the main frame and the pages show and do, seen from the outside."""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from quillora_ui import Desk, UiTestFailure, run  # noqa: E402


class Listener:
    """A loopback port that counts the connections made to it (an image a text might fetch)."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.socket.setblocking(False)
        self.url = "http://127.0.0.1:%d/pixel.png" % self.socket.getsockname()[1]

    def connections(self):
        count = 0
        while True:
            try:
                connection, _ = self.socket.accept()
                connection.close()
                count += 1
            except BlockingIOError:
                return count


def markup(listener):
    return '<img src="%s"><b>x</b>' % listener.url


def maintenance_message_stays_text():
    """Markup in the maintenance message shows as typed and fetches nothing."""
    listener = Listener()
    image = markup(listener)
    with Desk("markup") as desk:
        desk.backend_cli("config", "set", "--data", desk.backend_data, "status", "is_maintenance=true",
                         "maintenance_message=Bảo trì " + image)
        desk.start_client()
        desk.wait_name("Bảo trì hệ thống", timeout=30)
        time.sleep(2)
        desk.screenshot("maintenance-markup")
        if listener.connections():
            raise UiTestFailure("the maintenance message fetched its <img>")


def notice_and_display_name_stay_text():
    """Markup in the global notice and the display name shows as typed and fetches nothing."""
    listener = Listener()
    image = markup(listener)
    with Desk("markup-name") as desk:
        desk.add_user("an@example.vn", "secret1", "--vip", "--name", "Tu " + image)
        desk.backend_cli("config", "set", "--data", desk.backend_data, "global_notification", "is_active=true",
                         "noti_title=Tin " + image, "noti_message=Nội dung " + image)
        desk.start_client()
        desk.sign_in("an@example.vn", "secret1")
        desk.find("push button", "Đã hiểu", timeout=40)
        desk.screenshot("notice-markup")
        desk.press("push button", "Đã hiểu")
        desk.wait_gone("push button", "Đã hiểu")
        desk.press("push button", "Tài khoản")
        desk.wait_name("Hồ Sơ Tu Luyện")
        time.sleep(2)
        desk.screenshot("character-markup")
        if listener.connections():
            raise UiTestFailure("a notice or the display name fetched its <img>")


def update_screen_logs_a_failed_link():
    with Desk("update") as desk:
        desk.backend_cli("config", "set", "--data", desk.backend_data, "version_control", "min_version_windows=99.0.0",
                         "download_url_windows=https://example.com/quillora-setup.exe")
        desk.env["BROWSER"] = ""  # no browser to open the link with
        desk.start_client()
        desk.press("push button", "TẢI BẢN CẬP NHẬT", timeout=30)
        desk.wait_name("Không tìm thấy đường dẫn tải về.")
        desk.screenshot("update-required")
        log = open(os.path.join(desk.dir, "client.log"), encoding="utf-8").read()
        if "Không thể mở liên kết: https://example.com/quillora-setup.exe" not in log:
            raise UiTestFailure("no failed-link line in the log")


def main_frame_maximises_and_pages_take_the_pointer():
    with Desk("frame") as desk:
        desk.add_user("an@example.vn", "secret1", "--vip")
        desk.start_client()
        desk.find("push button", "ĐĂNG NHẬP", timeout=30)
        desk.unmaximise()
        desk.sign_in("an@example.vn", "secret1")
        sign_out = desk.find("push button", "Đăng xuất", timeout=40)
        desk._wait(lambda: "MAXIMIZED_VERT" in desk.window_state(), "the main frame to maximise the window", 10)

        # The character page lies over the frame: hovering where the frame's sign-out
        # button is underneath shows no tooltip of it.
        extents = sign_out.queryComponent().getExtents(0)  # screen coordinates
        desk.press("push button", "Tài khoản")
        desk.wait_name("Hồ Sơ Tu Luyện")
        x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
        desk._xdotool("mousemove", str(x), str(y))
        desk._xdotool("mousemove", str(x + 1), str(y + 1))
        time.sleep(2)
        desk.screenshot("character-page-hover")
        for node in desk.controls():
            try:
                if node.getRoleName() == "tool tip" and node.name == "Đăng xuất":
                    raise UiTestFailure("the frame's tooltip shows through the character page")
            except UiTestFailure:
                raise
            except Exception:
                continue


if __name__ == "__main__":
    run([maintenance_message_stays_text, notice_and_display_name_stay_text, update_screen_logs_a_failed_link,
         main_frame_maximises_and_pages_take_the_pointer])
