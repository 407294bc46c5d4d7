"""Search from the top bar against a real backend: Enter searches the names without their
accents, the header counts the matches, a preview's heart keeps the preview open through the
reload it causes, the sort menu reorders the results, three linked titles fold into one
collection card whose parts open on top of its dialog, a genre chip of a title lists its genre
with a way back, and the back arrow leaves search mode with the box emptied."""

import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from quillora_ui import Desk, UiTestFailure, run  # noqa: E402
from test_home import find_anywhere, hover, inside, keeps_showing, press_node, showing  # noqa: E402

# (code, name, linked, genres)
TITLES = [
    ("tg-diet-ma", "Thanh Gươm Diệt Ma", "thanh-guom-diet-ma", ["Võ hiệp"]),
    ("tg-diet-ma-p2", "Thanh Gươm Diệt Ma Phần 2", "thanh-guom-diet-ma", ["Võ hiệp"]),
    ("tg-diet-ma-p3", "Thanh Gươm Diệt Ma Phần 3", "thanh-guom-diet-ma", ["Võ hiệp"]),
    ("loi-the", "Lời Thề Thanh Gươm", "loi-the", ["Tình cảm"]),
    ("tg-bac", "Thanh Gươm Bạc", "tg-bac", ["Võ hiệp", "Hài"]),
    ("thanh-van", "Thanh Vân Kiếm Khách", "thanh-van", ["Võ hiệp"]),
    ("kiem-vu", "Kiếm Vũ Thiên Hà", "kiem-vu", ["Tiên hiệp"]),
]
COLLECTION = "Tuyển Tập thanh-guom-diet-ma"
A_TO_Z = ["Lời Thề Thanh Gươm", "Thanh Gươm Bạc", COLLECTION]
HEADING = 'Kết quả cho "thanh guom" (5)'


def record(code, name, linked, genres):
    labels = [str(number) for number in range(1, 13)]
    return {
        "code": code, "name_vi": name, "name_en": name + " (EN)", "group_name": "Hoạt Hình Trung Quốc",
        "linked": linked, "year": 2024, "season": 1, "current_season": 1, "total_seasons": 1,
        "status": "Hoàn Thành", "episode_count": 12, "description": "Bộ phim " + name + " dùng để thử tìm kiếm.",
        "genres": genres, "format": "Vietsub", "f_audio": "AAC", "f_video": "1080p SDR",
        "available_episodes": labels, "episode_labels": labels, "available_label_Vietsub": labels,
        "view_count": 100, "versions_json": json.dumps({"Vietsub": "free"}),
    }


def buttons_in_reading_order(desk, node):
    """The named buttons shown below `node`, top to bottom and left to right (a grid keeps
    the cells it recycles hidden)."""
    found = []
    for child in inside(desk, node):
        try:
            if child.getRoleName() == "push button" and child.name and showing(desk, child):
                box = child.queryComponent().getExtents(0)
                found.append((box.y, box.x, child.name))
        except Exception:
            continue
    return [name for _, _, name in sorted(found)]


def wait_for_order(desk, list_name, expected, timeout=30):
    seen = []

    def match():
        seen[:] = buttons_in_reading_order(desk, find_anywhere(desk, "list", list_name, timeout=1))
        return seen == expected
    try:
        desk._wait(match, "%r to list %s" % (list_name, expected), timeout)
    except UiTestFailure:
        raise UiTestFailure("%r lists %s, not %s" % (list_name, seen, expected))


def box_text(desk):
    box = desk.find("text", "Tìm kiếm phim")
    return box.queryText().getText(0, -1)


def choose_sort(desk, wanted):
    desk.press("push button", "Sắp xếp")
    desk.press("push button", wanted, timeout=10)
    desk._wait(lambda: desk.find("push button", "Sắp xếp").description == wanted, "the sort button to read %r" % wanted)


def search_finds_accented_titles_sorts_and_folds_collections():
    with Desk("search") as desk:
        path = os.path.join(desk.dir, "titles.json")
        with open(path, "w", encoding="utf-8") as stream:
            json.dump({"movies": [record(*title) for title in TITLES]}, stream, ensure_ascii=False)
        desk.backend_cli("import-catalogue", "--data", desk.backend_data, "--merge", path)
        desk.add_user("an@example.vn", "secret1")
        desk.start_client()
        desk.sign_in("an@example.vn", "secret1")
        desk.find("heading", "ĐANG THỊNH HÀNH", timeout=40)
        desk._xdotool("mousemove", "5", "995")  # no card under the pointer: no hover previews

        # Typing alone searches nothing; Enter does.
        desk.find("text", "Tìm kiếm phim").queryComponent().grabFocus()
        desk.wait_focus("text", "Tìm kiếm phim")
        desk.type("thanh guom")
        time.sleep(1)
        if any(node.name.startswith("Kết quả cho") for node in desk.controls()):
            raise UiTestFailure("results shown before Enter")
        desk.key("Return")
        desk.find("heading", HEADING, timeout=20)
        desk.find("push button", "Thoát tìm kiếm")
        if desk.find("push button", "Sắp xếp").description != "Mới nhất":
            raise UiTestFailure("the results are not sorted newest first at the start")
        if box_text(desk) != "thanh guom":
            raise UiTestFailure("the search-mode box holds %r" % box_text(desk))

        # The heart of a preview: the results reload after the write, the preview stays.
        hover(desk, desk.find("push button", "Lời Thề Thanh Gươm"))
        desk.find("dialog", "Lời Thề Thanh Gươm", timeout=10)
        desk.press("push button", "Yêu thích", timeout=10)
        desk.find("push button", "Bỏ yêu thích", timeout=10)
        keeps_showing(desk, "dialog", "Lời Thề Thanh Gươm", 2)
        desk.find("push button", "Bỏ yêu thích", timeout=1)
        desk._xdotool("mousemove", "5", "995")
        desk.wait_gone("dialog", "Lời Thề Thanh Gươm", timeout=10)

        # Accent-free query, accented names; the three linked parts are one collection card.
        collection = desk.find("push button", COLLECTION)
        if collection.description != "3 phần":
            raise UiTestFailure("the collection card says %r" % collection.description)
        choose_sort(desk, "Tên A-Z")
        wait_for_order(desk, HEADING, A_TO_Z)
        desk.screenshot("a-z")
        choose_sort(desk, "Tên Z-A")
        wait_for_order(desk, HEADING, list(reversed(A_TO_Z)))
        desk.find("heading", HEADING)  # the count stays
        desk.screenshot("z-a")

        # The collection opens its parts in a dialog.
        press_node(desk.find("push button", COLLECTION))
        wait_for_order(desk, COLLECTION, ["Thanh Gươm Diệt Ma", "Thanh Gươm Diệt Ma Phần 2",
                                          "Thanh Gươm Diệt Ma Phần 3"])
        # A part opens on top of the dialog; Escape on its title screen comes back to the dialog.
        desk.press("push button", "Thanh Gươm Diệt Ma Phần 2")
        find_anywhere(desk, "push button", "Thể loại Võ hiệp", timeout=30)
        desk.wait_gone("list", COLLECTION, timeout=10)
        desk.key("Escape")
        desk.find("list", COLLECTION, timeout=10)
        desk.key("Escape")
        desk.wait_gone("list", COLLECTION, timeout=10)
        press_node(desk.find("push button", COLLECTION))
        desk.find("list", COLLECTION, timeout=10)
        desk.press("push button", "Đóng")
        desk.wait_gone("list", COLLECTION, timeout=10)

        # A title's genre chip lists the genre; "Quay lại" returns to the title.
        desk.press("push button", "Thanh Gươm Bạc")
        # The chip lies below the fold of the title screen; a screen reader presses it there.
        press_node(find_anywhere(desk, "push button", "Thể loại Võ hiệp", timeout=30))
        genre_heading = 'Kết quả cho "Võ hiệp" (5)'
        desk.find("heading", genre_heading, timeout=20)
        expected = {"Thanh Vân Kiếm Khách", "Thanh Gươm Bạc", COLLECTION}
        seen = set()

        def genre_listed():
            seen.clear()
            seen.update(buttons_in_reading_order(desk, find_anywhere(desk, "list", genre_heading, timeout=1)))
            return seen == expected
        try:
            desk._wait(genre_listed, "the genre's titles", 20)
        except UiTestFailure:
            raise UiTestFailure("the genre lists %s, not %s" % (sorted(seen), sorted(expected)))
        desk.screenshot("genre")
        desk.press("push button", "Quay lại")
        desk.wait_gone("heading", genre_heading, timeout=10)
        find_anywhere(desk, "push button", "Thể loại Võ hiệp", timeout=10)
        desk.key("Escape")  # the title screen closes: back to the results
        desk.find("heading", HEADING, timeout=10)

        # The back arrow leaves search mode and empties the box.
        desk.press("push button", "Thoát tìm kiếm")
        desk.wait_gone("heading", HEADING, timeout=10)
        home = find_anywhere(desk, "panel", "Trang Chủ")
        desk._wait(lambda: showing(desk, home), "the home page back", 10)
        if box_text(desk) != "":
            raise UiTestFailure("the box still holds %r" % box_text(desk))


if __name__ == "__main__":
    run([search_finds_accented_titles_sorts_and_folds_collections])
