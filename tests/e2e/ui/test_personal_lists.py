"""The favourites and watch-history pages against a real backend: a title made a favourite on
its title screen gets a new episode on the backend; a manual sync badges it on the favourites
page, and opening it there clears the badge. A watch history held in the user's cloud
document lists on the history page; a row is removed after its confirmation."""

import glob
import json
import os
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from quillora_ui import Desk, UiTestFailure, run  # noqa: E402
from test_home import find_anywhere, inside, press_node, showing  # noqa: E402

EMAIL, PASSWORD = "an@example.vn", "secret1"
NEW_BADGE = "TẬP MỚI"

# (code, name); the last is the newest.
TITLES = [
    ("dh-kiem-vu-thien-ha", "Kiếm Vũ Thiên Hà"),
    ("dh-huyen-thien-dao-ton", "Huyền Thiên Đạo Tôn"),
    ("dh-tinh-ha-cuu-chuyen", "Tinh Hà Cửu Chuyển"),
]


def record(code, name, episodes):
    labels = [str(number) for number in range(1, episodes + 1)]
    return {
        "code": code, "name_vi": name, "name_en": name + " (EN)", "group_name": "Hoạt Hình Trung Quốc",
        "year": 2024, "season": 1, "current_season": 1, "total_seasons": 1, "status": "Đang Chiếu",
        "episode_count": 12, "description": "Bộ phim " + name + ".", "genres": ["Phiêu lưu"],
        "format": "Vietsub", "f_audio": "AAC", "f_video": "1080p SDR", "available_episodes": labels,
        "episode_labels": labels, "available_label_Vietsub": labels, "view_count": 10,
        "versions_json": json.dumps({"Vietsub": "free"}),
    }


def import_title(desk, code, name, episodes):
    time.sleep(1.02 - time.time() % 1)  # a change time of its own second
    path = os.path.join(desk.dir, "%s-%d.json" % (code, episodes))
    with open(path, "w", encoding="utf-8") as stream:
        json.dump({"movies": [record(code, name, episodes)]}, stream, ensure_ascii=False)
    desk.backend_cli("import-catalogue", "--data", desk.backend_data, "--merge", path)


def seed_cloud_history(desk, email, entries):
    """Writes `watchHistory` of the user's document in the backend's store, most recent first:
    (code, episode) pairs."""
    connection = sqlite3.connect(os.path.join(desk.backend_data, "backend.sqlite3"), timeout=10)
    try:
        uid = connection.execute("SELECT uid FROM users WHERE email = ?", (email,)).fetchone()[0]
        fields = json.loads(connection.execute(
            "SELECT fields FROM documents WHERE collection = 'users' AND doc_id = ?", (uid,)).fetchone()[0])
        now = int(desk.now())
        fields["watchHistory"] = [
            {"movie_code": code, "version_id": "Vietsub", "watched_episodes": list(range(1, episode + 1)),
             "last_watched_episode_label": "Tập %d" % episode, "last_watched_position": 30,
             "last_watched_timestamp": {"_seconds": now - index * 60, "_nanoseconds": 0}}
            for index, (code, episode) in enumerate(entries)]
        connection.execute("UPDATE documents SET fields = ? WHERE collection = 'users' AND doc_id = ?",
                           (json.dumps(fields, ensure_ascii=False), uid))
        connection.commit()
    finally:
        connection.close()


def client_rows(desk, sql, arguments=()):
    paths = glob.glob(os.path.join(desk.client_home, "**", "QuilloraDatabase.db"), recursive=True)
    if not paths:
        raise UiTestFailure("no QuilloraDatabase.db under %s" % desk.client_home)
    connection = sqlite3.connect("file:%s?mode=ro" % paths[0], uri=True, timeout=5)
    try:
        return connection.execute(sql, arguments).fetchall()
    finally:
        connection.close()


def buttons_of(desk, list_name):
    """(name, description) of the push buttons of a list, shown or not."""
    found = []
    for node in inside(desk, find_anywhere(desk, "list", list_name, timeout=20)):
        try:
            if node.getRoleName() == "push button":
                found.append((node.name, node.description))
        except Exception:
            continue
    return found


def wait_buttons(desk, list_name, expected, timeout=40):
    seen = []

    def match():
        seen[:] = buttons_of(desk, list_name)
        return seen == expected
    try:
        desk._wait(match, "%r to hold %s" % (list_name, expected), timeout)
    except UiTestFailure:
        raise UiTestFailure("%r holds %s, not %s" % (list_name, seen, expected))


def top_tab(desk, name):
    return desk._wait(lambda: desk._first(lambda node: node.getRoleName() in ("page tab", "push button")
                                          and node.name == name), "the tab %r" % name)


def check_top_tabs(desk, current, new_episodes):
    """A screen reader hears which top tab is shown, and the red dot of the favourites tab and
    the bell while there are new episodes."""
    state = desk._atspi().STATE_SELECTED
    for name in ("Trang Chủ", "Phim Yêu Thích", "Lịch Sử"):
        selected = top_tab(desk, name).getState().contains(state)
        if selected != (name == current):
            raise UiTestFailure("the tab %r reads %s" % (name, "selected" if selected else "not selected"))
    dot = "Có tập mới" if new_episodes else ""
    for node in (top_tab(desk, "Phim Yêu Thích"), desk.find("push button", "Thông báo phim mới")):
        if node.description != dot:
            raise UiTestFailure("%s says %r of the new episodes, not %r" % (desk.describe(node), node.description, dot))


def choose_favourites_sort(desk, wanted):
    desk.press("push button", "Sắp xếp")
    desk.press("push button", wanted, timeout=10)
    desk._wait(lambda: desk.find("push button", "Sắp xếp").description == wanted,
               "the sort button to read %r" % wanted)


def open_page(desk, tab, pane):
    desk.press("push button", tab)
    page = find_anywhere(desk, "panel", pane)
    desk._wait(lambda: showing(desk, page), "the %r page" % pane, 10)


def leave_title_screen(desk):
    desk.press("push button", "Quay lại")
    desk.wait_gone("push button", "Quay lại")


def new_episode_badge_shows_on_favourites_and_clears_on_open():
    with Desk("favourites") as desk:
        for code, name in TITLES:
            import_title(desk, code, name, 10)
        desk.add_user(EMAIL, PASSWORD)
        desk.start_client()
        desk.sign_in(EMAIL, PASSWORD)
        desk.find("heading", "ĐANG THỊNH HÀNH", timeout=40)

        open_page(desk, "Phim Yêu Thích", "Phim Yêu Thích")
        desk.find("heading", "Phim yêu thích (0)")
        desk.wait_name("Chưa có phim yêu thích.")
        desk.screenshot("favourites-empty")

        # Favourite the oldest title on its title screen.
        code, name = TITLES[0]
        desk.press("push button", "Trang Chủ")
        press_node(find_anywhere(desk, "push button", name))
        desk.press("push button", "Thêm vào Yêu Thích", timeout=30)
        desk.find("push button", "Đã Thích", timeout=20)
        leave_title_screen(desk)

        open_page(desk, "Phim Yêu Thích", "Phim Yêu Thích")
        desk.find("heading", "Phim yêu thích (1)")
        wait_buttons(desk, "Phim yêu thích", [(name, "")])
        check_top_tabs(desk, "Phim Yêu Thích", new_episodes=False)
        # The sort entries are pressed as a screen reader presses them.
        if desk.find("push button", "Sắp xếp").description != "Mới cập nhật":
            raise UiTestFailure("the favourites are not sorted newest first at the start")
        choose_favourites_sort(desk, "Tên A-Z")
        choose_favourites_sort(desk, "Mới cập nhật")
        if any(node.name == "Đã xem hết" for node in desk.controls()):
            raise UiTestFailure('"Đã xem hết" shows without badges')

        # The backend gains episode 11 of it; a manual sync brings the badge.
        import_title(desk, code, name, 11)
        desk.press("push button", "Đồng bộ dữ liệu từ Cloud")
        wait_buttons(desk, "Phim yêu thích", [(name, NEW_BADGE)], timeout=60)
        desk.find("push button", "Đã xem hết")
        check_top_tabs(desk, "Phim Yêu Thích", new_episodes=True)
        desk.screenshot("favourites-badge")

        # Opening it clears its badge, even when the title screen is left at once.
        press_node(next(node for node in inside(desk, find_anywhere(desk, "list", "Phim yêu thích"))
                        if node.getRoleName() == "push button" and node.name == name))
        desk.find("push button", "Quay lại", timeout=20)
        leave_title_screen(desk)
        wait_buttons(desk, "Phim yêu thích", [(name, "")])
        desk.wait_gone("push button", "Đã xem hết")
        desk.screenshot("favourites-cleared")


def history_row_is_removed_after_confirmation():
    with Desk("history") as desk:
        for code, name in TITLES:
            import_title(desk, code, name, 10)
        desk.add_user(EMAIL, PASSWORD)
        # Watched most recently: the second title (episode 3), then the first (episode 7).
        seed_cloud_history(desk, EMAIL, [(TITLES[1][0], 3), (TITLES[0][0], 7)])
        desk.start_client()
        desk.sign_in(EMAIL, PASSWORD)
        desk.find("heading", "ĐANG THỊNH HÀNH", timeout=40)

        open_page(desk, "Lịch Sử", "Lịch Sử")
        desk.find("heading", "Lịch Sử Xem")
        first, second = TITLES[1], TITLES[0]
        rows = [(first[1], "Đang xem tập 3/12"), ("Xóa khỏi lịch sử", first[1]),
                (second[1], "Đang xem tập 7/12"), ("Xóa khỏi lịch sử", second[1])]
        wait_buttons(desk, "Lịch Sử Xem", rows)
        desk.screenshot("history")

        def delete_button():
            return next(node for node in inside(desk, find_anywhere(desk, "list", "Lịch Sử Xem"))
                        if node.getRoleName() == "push button" and node.name == "Xóa khỏi lịch sử"
                        and node.description == second[1])

        # "Hủy" keeps the row.
        press_node(delete_button())
        desk.find("dialog", "Xác nhận", timeout=10)
        desk.wait_name("Bạn có chắc muốn xóa phim này khỏi lịch sử xem?")
        desk.screenshot("history-confirm")
        desk.press("push button", "Hủy")
        desk.wait_gone("dialog", "Xác nhận")
        wait_buttons(desk, "Lịch Sử Xem", rows)

        # "Xóa" removes it, here and in the local store.
        press_node(delete_button())
        desk.find("dialog", "Xác nhận", timeout=10)
        desk.press("push button", "Xóa")
        desk.find("alert", "Đã xóa phim khỏi lịch sử.", timeout=10)
        wait_buttons(desk, "Lịch Sử Xem", rows[:2])
        left = client_rows(desk, "SELECT COUNT(*) FROM watch_progress WHERE movie_code = ?", (second[0],))[0][0]
        if left != 0:
            raise UiTestFailure("%d progress rows of %s are left" % (left, second[0]))
        desk.screenshot("history-removed")


if __name__ == "__main__":
    run([new_episode_badge_shows_on_favourites_and_clears_on_open, history_row_is_removed_after_confirmation])
