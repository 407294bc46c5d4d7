"""Text from the backend is shown as it is, never as markup: a title whose name, English name,
description and notice hold HTML with images pointing at a local listener is hovered, its
description shown, and opened; the client fetches nothing. (That the markup is drawn as its
text is tests/qml/catalogue/tst_outside_text.qml.)"""

import json
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from quillora_ui import Desk, UiTestFailure, run  # noqa: E402
from test_home import find_anywhere, hover, inside, scroll_into_view  # noqa: E402


class Listener:
    """A loopback HTTP port that records the first line of every request made to it."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.url = "http://127.0.0.1:%d" % self.socket.getsockname()[1]
        self.requests = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            connection, _ = self.socket.accept()
            with connection:
                connection.settimeout(2)
                try:
                    self.requests.append(connection.recv(4096).split(b"\r\n")[0].decode(errors="replace"))
                    connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                except OSError:
                    self.requests.append("(no request line)")


def markup(listener, what):
    return '<b>%s</b> <img src="%s/%s.png"> <font color="red">x</font>' % (what, listener.url, what)


def record(listener):
    labels = [str(number) for number in range(1, 13)]
    return {
        "code": "markup-title", "name_vi": markup(listener, "ten"), "name_en": markup(listener, "english"),
        "group_name": "Hoạt Hình Trung Quốc", "linked": "markup-title", "year": 2024, "season": 1,
        "current_season": 1, "total_seasons": 1, "status": "Hoàn Thành", "episode_count": 12,
        "description": markup(listener, "description"), "arlet": markup(listener, "notice"),
        "genres": ["Phiêu lưu"], "format": "Vietsub", "f_audio": "AAC", "f_video": "1080p SDR",
        "available_episodes": labels, "episode_labels": labels, "available_label_Vietsub": labels,
        "view_count": 10, "versions_json": json.dumps({"Vietsub": "free"}),
    }


def markup_from_the_backend_fetches_nothing():
    listener = Listener()
    with Desk("outside-text") as desk:
        path = os.path.join(desk.dir, "titles.json")
        with open(path, "w", encoding="utf-8") as stream:
            json.dump({"movies": [record(listener)]}, stream, ensure_ascii=False)
        desk.backend_cli("import-catalogue", "--data", desk.backend_data, "--merge", path)
        desk.add_user("an@example.vn", "secret1", "--vip")
        desk.start_client()
        desk.sign_in("an@example.vn", "secret1")
        desk.find("heading", "ĐANG THỊNH HÀNH", timeout=40)
        name = markup(listener, "ten")

        # The card of the newest grid, hovered: its preview, with its description shown.
        grid = find_anywhere(desk, "list", "Phim Mới Cập Nhật")
        card = desk._wait(lambda: next((node for node in inside(desk, grid)
                                        if node.getRoleName() == "push button" and node.name == name), None),
                          "the title's card", 30)
        scroll_into_view(desk, card)
        hover(desk, card)
        preview = desk.find("dialog", name, timeout=10)
        desk.press("push button", "Giới thiệu", timeout=10)
        time.sleep(3)  # an image request would have gone out by now
        desk.screenshot("preview")

        # Opened: the title screen's names, description and notice.
        desk.press("push button", "Xem ngay")
        desk.wait_gone("dialog", preview.name, timeout=10)
        find_anywhere(desk, "push button", "Thể loại Phiêu lưu", timeout=30)
        time.sleep(3)
        desk.screenshot("title")
        if listener.requests:
            raise UiTestFailure("the client fetched what the title's texts name: %s" % listener.requests)


if __name__ == "__main__":
    run([markup_from_the_backend_fetches_nothing])
