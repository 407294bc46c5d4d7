"""The home page against a real backend with a small catalogue: the trending carousel, the two
grids of the newest titles, the ranking column, a favourite set from a hover preview (which
stays open through the page's rebuild, the keyboard focus on its card), and the "XEM THÊM"
links to the other pages."""

import glob
import json
import os
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from quillora_ui import SCREEN, Desk, UiTestFailure, press_node, run  # noqa: E402

SCREEN_HEIGHT = int(SCREEN.split("x")[1])

DONGHUA = "Hoạt Hình Trung Quốc"

# Imported one at a time, oldest first, each in a second of its own (the client keeps change
# times to the second): the last one is the newest. (code, name, group, film, views)
TITLES = [
    ("dh-kiem-vu-thien-ha", "Kiếm Vũ Thiên Hà", DONGHUA, False, 5000),
    ("an-hoc-vien-anh-sao", "Học Viện Ánh Sao", "Anime", False, 90000),
    ("dh-huyen-thien-dao-ton", "Huyền Thiên Đạo Tôn", DONGHUA, False, 20000),
    ("mv-hanh-trinh-ve-phuong-dong", "Hành Trình Về Phương Đông", "Movies", True, 1000),
    ("dh-tinh-ha-cuu-chuyen", "Tinh Hà Cửu Chuyển", DONGHUA, False, 40000),
]
NEWEST_FIRST = [name for _, name, _, _, _ in reversed(TITLES)]
MOVIES_AND_ANIMES = [name for _, name, group, film, _ in reversed(TITLES) if film or group == "Anime"]
BY_VIEWS = [name for _, name, _, _, _ in sorted(TITLES, key=lambda title: -title[4])]


def record(code, name, group, film, views):
    labels = ["Full"] if film else [str(number) for number in range(1, 13)]
    return {
        "code": code, "name_vi": name, "name_en": name + " (EN)", "group_name": group, "linked": code,
        "year": 2024, "season": "movie" if film else 1, "current_season": 1, "total_seasons": 1,
        "status": "Hoàn Thành", "episode_count": 1 if film else 12,
        "description": "Bộ phim " + name + " dùng để thử trang chủ.",
        "genres": ["Phiêu lưu"], "format": "Movie, Vietsub" if film else "Vietsub",
        "f_audio": "AAC", "f_video": "1080p SDR", "available_episodes": labels, "episode_labels": labels,
        "available_label_Vietsub": labels, "view_count": views,
        "versions_json": json.dumps({"Vietsub": "free"}),
    }


def import_titles(desk):
    for title in TITLES:
        path = os.path.join(desk.dir, "%s.json" % title[0])
        with open(path, "w", encoding="utf-8") as stream:
            json.dump({"movies": [record(*title)]}, stream, ensure_ascii=False)
        desk.backend_cli("import-catalogue", "--data", desk.backend_data, "--merge", path)
        time.sleep(1.02 - time.time() % 1)  # into the next second


def inside(desk, node):
    """Every object below `node`, on screen or not."""
    return list(desk._walk(node))[1:]


def find_anywhere(desk, role, name, description=None, timeout=40):
    """An object of the client by role and name (and description), shown or not."""
    def match():
        for node in desk.controls(showing_only=False):
            try:
                if node.getRoleName() == role and node.name == name and \
                        (description is None or node.description == description):
                    return node
            except Exception:
                continue
        return None
    return desk._wait(match, "%s %r" % (role, name), timeout)


def buttons_in_reading_order(desk, node):
    found = []
    for child in inside(desk, node):
        try:
            if child.getRoleName() == "push button" and child.name:
                box = child.queryComponent().getExtents(0)
                found.append((box.y, box.x, child.name))
        except Exception:
            continue
    return [name for _, _, name in sorted(found)]


def wait_for_names(desk, role, list_name, expected, timeout=40):
    """Waits until the list's buttons, read top to bottom and left to right, are `expected`."""
    seen = []

    def match():
        seen[:] = buttons_in_reading_order(desk, find_anywhere(desk, role, list_name, timeout=1))
        return seen == expected
    try:
        desk._wait(match, "%r to list %s" % (list_name, expected), timeout)
    except UiTestFailure:
        raise UiTestFailure("%r lists %s, not %s" % (list_name, seen, expected))


def showing(desk, node):
    try:
        return node.getState().contains(desk._atspi().STATE_SHOWING)
    except Exception:
        return False


def scroll_into_view(desk, node):
    """Scrolls the page with the wheel until `node` is on screen."""
    box = node.queryComponent().getExtents(0)
    if box.y + box.height <= SCREEN_HEIGHT - 40:
        return
    desk._xdotool("mousemove", "800", "500")
    for _ in range(15):
        desk._xdotool("click", "--repeat", "3", "--delay", "40", "5")
        box = node.queryComponent().getExtents(0)
        if box.y > 80 and box.y + box.height < SCREEN_HEIGHT - 40:
            break
    time.sleep(1)


def hover(desk, node):
    """The pointer onto the middle of `node`, moved in two steps as a hand does."""
    box = node.queryComponent().getExtents(0)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    desk._xdotool("mousemove", str(x), str(y))
    desk._xdotool("mousemove", str(x + 2), str(y + 2))


def keeps_showing(desk, role, name, seconds):
    """Fails at the first look, over `seconds`, that does not find the object on screen: a
    preview closed and opened again by the pointer resting on its card is caught."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if desk._first(lambda node: node.getRoleName() == role and desk.label(node) == name) is None:
            raise UiTestFailure("%s %r went away" % (role, name))
        time.sleep(0.05)


def favourite_in_database(desk, code):
    paths = glob.glob(os.path.join(desk.client_home, "**", "QuilloraDatabase.db"), recursive=True)
    if not paths:
        raise UiTestFailure("no QuilloraDatabase.db under %s" % desk.client_home)
    connection = sqlite3.connect("file:%s?mode=ro" % paths[0], uri=True, timeout=5)
    try:
        row = connection.execute("SELECT is_favorite FROM movies WHERE code = ?", (code,)).fetchone()
    finally:
        connection.close()
    return row is not None and bool(row[0])


def home_page_shows_the_newest_titles_and_links_on():
    with Desk("home") as desk:
        import_titles(desk)
        desk.add_user("an@example.vn", "secret1", "--vip")
        desk.start_client()
        desk.sign_in("an@example.vn", "secret1")
        desk.find("heading", "ĐANG THỊNH HÀNH", timeout=40)

        # The carousel ranks by views; each card tells its rank.
        carousel = find_anywhere(desk, "list", "ĐANG THỊNH HÀNH")
        def ranks():
            found = {}
            for node in inside(desk, carousel):
                try:
                    if node.getRoleName() == "push button" and node.description.startswith("Hạng "):
                        found[int(node.description[len("Hạng "):])] = node.name
                except Exception:
                    continue
            return [found[rank] for rank in sorted(found)]
        try:
            desk._wait(lambda: ranks() == BY_VIEWS, "the carousel to rank by views", 40)
        except UiTestFailure:
            raise UiTestFailure("the carousel ranks %s, not %s" % (ranks(), BY_VIEWS))

        wait_for_names(desk, "list", "Phim Mới Cập Nhật", NEWEST_FIRST)
        wait_for_names(desk, "list", "Movies và Animes", MOVIES_AND_ANIMES)
        # 1600 wide: the side column is there, and with no history it ranks.
        wait_for_names(desk, "list", "XẾP HẠNG", BY_VIEWS)
        desk.screenshot("home")

        # A hover over a card opens its preview; its heart marks the title a favourite.
        code, name = TITLES[-1][0], TITLES[-1][1]
        grid = find_anywhere(desk, "list", "Phim Mới Cập Nhật")
        card = next(node for node in inside(desk, grid) if node.getRoleName() == "push button" and node.name == name)
        scroll_into_view(desk, card)
        card.queryComponent().grabFocus()
        desk.wait_focus("push button", name)
        hover(desk, card)
        desk.find("dialog", name, timeout=10)
        if favourite_in_database(desk, code):
            raise UiTestFailure("%s is a favourite before the heart was pressed" % code)
        desk.press("push button", "Yêu thích", timeout=10)
        desk.find("push button", "Bỏ yêu thích", timeout=10)
        desk._wait(lambda: favourite_in_database(desk, code), "the favourite in the client's database", 10)
        # The write rebuilds the page: the preview stays with the new state, and the keyboard
        # focus stays on its card.
        keeps_showing(desk, "dialog", name, 2)
        desk.find("push button", "Bỏ yêu thích", timeout=1)
        desk.wait_focus("push button", name, timeout=1)
        desk.screenshot("favourite")
        desk._xdotool("mousemove", "5", str(SCREEN_HEIGHT - 5))

        # "XEM THÊM" of each grid opens its page of the main frame.
        home = find_anywhere(desk, "panel", "Trang Chủ")
        for number, (heading, page) in enumerate((("Phim Mới Cập Nhật", "HH Trung Quốc"), ("Movies và Animes", "Anime"))):
            press_node(find_anywhere(desk, "push button", "XEM THÊM", description=heading))
            desk.find("panel", page, timeout=10)
            desk._wait(lambda: not showing(desk, home), "the home page to give way to %r" % page, 10)
            desk.screenshot("more-%d" % number)
            desk.press("push button", "Trang Chủ")
            desk._wait(lambda: showing(desk, home), "the home page back", 10)


if __name__ == "__main__":
    run([home_page_shows_the_newest_titles_and_links_on])
