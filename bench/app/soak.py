#!/usr/bin/env python3
"""A long session of the real client, to see whether memory, file descriptors or threads grow.

Sets up a desk with the demo catalogue (Xvfb, window manager, D-Bus with the accessibility
bus, a real backend, the client with its engine), signs in as the demo VIP and then, until
`--minutes` have passed, repeats a round of what a user does, driven through the
accessibility tree as the UI tests do:

  - plays a title's episodes back to back at 2x (the demo clips are short), entering and
    leaving full screen in every other round;
  - browses every tab, both sections of the category pages, scrolling each down and up;
  - searches, opens a result's title screen and closes it;
  - every tenth of the time: new titles and a new episode on the backend, then a sync from
    the top bar, checked in the client's database (ten syncs in all).

Every 10 s the client's and the engine's resident memory, open file descriptors and threads
are written to soak.csv; soak.png plots them and summary.txt gives the figures (at 10 minutes,
at the end, the growth in between). Steps that fail are logged, the screen is saved and the
round goes on from the home page: the sampling is what counts.

    nice -n 10 /usr/bin/python3 bench/app/soak.py --minutes 60 --out /tmp/soak
    (QUILLORA_BIN_DIR: build/bin; 60 minutes at 2x are about two hours of use)
"""
import argparse
import csv
import faulthandler
import glob
import json
import os
import signal
import sqlite3
import sys
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e/ui"))
from demo_desk import DemoDesk  # noqa: E402
from quillora_ui import UiTestFailure  # noqa: E402

EMAIL = "vip@quillora.demo"
# Single-season demo titles, typed without accents (search ignores them; the keyboard
# simulation cannot type every accented letter): each is a card of its own.
PLAYED = ["bang hoa ma tru", "phuong hoang tai sinh", "thien ha de nhat tieu", "mua he o dao nho",
          "co gai den tu mat trang"]
SEARCHES = ["kiem", "thanh guom", "hoc vien", "than", "ngoc long", "mua he", "robot", "tinh ha"]
TABS = ["Trang Chủ", "HH Trung Quốc", "Anime", "Cửa Hàng", "Phim Yêu Thích", "Lịch Sử"]
CATEGORY_TABS = {"HH Trung Quốc", "Anime"}
EPISODES_PER_VISIT = 8
SYNCS = 10
# rss: all resident memory; anon: its private part (the heap, not the mapped libraries,
# which here include the software GL driver's LLVM).
FIGURES = ["rss_mb", "anon_mb", "fds", "threads"]
COLUMNS = ["seconds", "activity"] + ["%s_%s" % (process, figure) for process in ("client", "engine")
                                     for figure in FIGURES]


# ---- the processes ------------------------------------------------------------------------

def process_figures(pid):
    """[resident MB, private resident MB, open file descriptors, threads] of a process, None
    when it is gone."""
    try:
        with open("/proc/%d/status" % pid) as stream:
            status = dict(line.split(":", 1) for line in stream if ":" in line)
        return ["%.1f" % (int(status["VmRSS"].split()[0]) / 1024.0), "%.1f" % (int(status["RssAnon"].split()[0]) / 1024.0),
                len(os.listdir("/proc/%d/fd" % pid)), int(status["Threads"])]
    except (OSError, KeyError, ValueError):
        return None


def engine_pid(client_pid):
    """The client's engine: the one process the client starts (installed as assets/bin/proxy)."""
    for status in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(status) as stream:
                fields = stream.read()
        except OSError:
            continue
        if int(fields[fields.rindex(")") + 2:].split()[1]) == client_pid:
            return int(fields.split()[0])
    return None


class Sampler(threading.Thread):
    """Writes a row of figures every `interval` seconds until stopped."""

    def __init__(self, client_pid, path, interval):
        super().__init__(daemon=True)
        self.client_pid = client_pid
        self.path = path
        self.interval = interval
        self.activity = "starting"
        self.started = time.monotonic()
        self.finished = threading.Event()

    def run(self):
        with open(self.path, "w", newline="") as stream:
            writer = csv.writer(stream)
            writer.writerow(COLUMNS)
            while not self.finished.is_set():
                client = process_figures(self.client_pid)
                if client is None:
                    break  # the client is gone: the round notices and ends the soak
                engine = engine_pid(self.client_pid)
                engine_row = process_figures(engine) if engine else None
                writer.writerow([round(time.monotonic() - self.started), self.activity] + client
                                + (engine_row or [""] * len(FIGURES)))
                stream.flush()
                self.finished.wait(self.interval)


# ---- the backend's catalogue --------------------------------------------------------------

def soak_record(number, episodes):
    labels = [str(episode) for episode in range(1, episodes + 1)]
    name = "Thử Nghiệm Dài Hạn %d" % number
    return {
        "code": "soak-%d" % number, "name_vi": name, "name_en": "Soak %d" % number,
        "group_name": "Hoạt Hình Trung Quốc", "year": 2026, "season": 1, "current_season": 1, "total_seasons": 1,
        "status": "Đang Chiếu", "episode_count": 40, "description": "Bộ phim " + name + ".", "genres": ["Phiêu lưu"],
        "format": "Vietsub", "f_audio": "AAC", "f_video": "1080p SDR", "available_episodes": labels,
        "episode_labels": labels, "available_label_Vietsub": labels, "view_count": 10,
        "versions_json": json.dumps({"Vietsub": "free"}),
    }


def import_new_titles(desk, number):
    """Two new titles, and one more episode of the first soak title; returns a new code."""
    time.sleep(1.02 - time.time() % 1)  # a change time of its own second
    records = [soak_record(2 * number + 1, 1), soak_record(2 * number + 2, 1), soak_record(0, number + 1)]
    path = os.path.join(desk.dir, "soak-%d.json" % number)
    with open(path, "w", encoding="utf-8") as stream:
        json.dump({"movies": records}, stream, ensure_ascii=False)
    desk.backend_cli("import-catalogue", "--data", desk.backend_data, "--merge", path)
    return records[1]["code"]


def last_sync_time(desk):
    """The client's `last_sync_timestamp`: it moves when a catalogue sync has completed."""
    path = os.path.join(desk.client_home, "config", "preferences.json")
    try:
        with open(path, encoding="utf-8") as stream:
            return json.load(stream).get("last_sync_timestamp", 0)
    except (OSError, ValueError):
        return 0


def client_has(desk, code):
    paths = glob.glob(os.path.join(desk.client_home, "**", "QuilloraDatabase.db"), recursive=True)
    if not paths:
        return False
    connection = sqlite3.connect("file:%s?mode=ro" % paths[0], uri=True, timeout=5)
    try:
        return connection.execute("SELECT 1 FROM movies WHERE code = ?", (code,)).fetchone() is not None
    finally:
        connection.close()


# ---- what the user does -------------------------------------------------------------------

class Session:
    def __init__(self, desk, sampler, log):
        self.desk = desk
        self.sampler = sampler
        self.log = log
        self.failures = 0
        self.episodes = 0
        self.syncs = 0
        self.counts = {}

    def note(self, text):
        line = "%6.0f s  %s" % (time.monotonic() - self.sampler.started, text)
        print(line, flush=True)
        self.log.write(line + "\n")
        self.log.flush()

    def step(self, name, action, *arguments):
        self.sampler.activity = name
        started = time.monotonic()
        try:
            action(*arguments)
            self.counts[name] = self.counts.get(name, 0) + 1
            self.note("%s: done in %.0f s" % (name, time.monotonic() - started))
        except Exception as error:  # a failed step: note it, save the screen, start again at home
            if self.desk.client.poll() is not None:
                raise
            self.failures += 1
            self.note("FAILED %s: %s" % (name, error))
            self.log.write(traceback.format_exc())
            self.log.flush()
            self.desk.screenshot("failure-%d" % self.failures)
            self.recover()

    def recover(self):
        desk = self.desk
        for _ in range(3):
            desk.key("Escape")
        for name in ("Thoát tìm kiếm", "Quay lại"):
            try:
                desk.press_near("push button", name, timeout=2)
            except UiTestFailure:
                pass
        try:
            desk.press_near("push button", "Trang Chủ", timeout=10)
        except UiTestFailure:
            pass

    # -- search and title screens --

    def search(self, query):
        desk = self.desk
        box = desk.near("text", "Tìm kiếm phim")
        box.queryComponent().grabFocus()
        desk.wait_focus("text", "Tìm kiếm phim")
        desk.key("ctrl+a")
        desk.type(query)
        desk.key("Return")
        return desk.name_starting('Kết quả cho "%s"' % query, timeout=20)

    def first_result(self, heading):
        """The first card of the results, opened; a collection card opens its first part."""
        desk = self.desk
        results = desk.near("list", heading.name, timeout=20)
        card = desk._first(lambda node: node.getRoleName() == "push button" and node.name, results, True)
        if card is None:
            raise UiTestFailure("no card in %r" % heading.name)
        desk.press_node(card)
        if card.description.endswith(" phần"):
            parts = desk.near("list", card.name, timeout=10)
            desk.press_node(desk._first(lambda node: node.getRoleName() == "push button", parts, True))
        desk.near("push button", "Quay lại", timeout=30)

    def wait_hidden(self, node, what):
        """Waits for a found object to leave the screen: cheaper than searching the whole
        tree for its absence (every object is a call to the client)."""
        showing = self.desk._atspi().STATE_SHOWING

        def hidden():
            try:
                return not node.getState().contains(showing)
            except Exception:
                return True  # gone from the tree
        self.desk._wait(hidden, what, timeout=10)

    def press_and_wait_hidden(self, name):
        button = self.desk.near("push button", name, timeout=10)
        self.desk.press_node(button)
        self.wait_hidden(button, "%r to go" % name)

    def leave_title(self):
        self.press_and_wait_hidden("Quay lại")

    def leave_search(self):
        self.press_and_wait_hidden("Thoát tìm kiếm")

    def search_and_open(self, query):
        self.first_result(self.search(query))
        time.sleep(2)
        self.leave_title()
        self.leave_search()

    # -- browsing --

    def scroll(self, clicks):
        desk = self.desk
        desk._xdotool("mousemove", "800", "600")
        desk._xdotool("click", "--repeat", str(clicks), "--delay", "60", "5")
        time.sleep(1)
        desk._xdotool("click", "--repeat", str(clicks), "--delay", "60", "4")
        desk._xdotool("mousemove", "5", "995")  # no hover preview left open

    def browse(self):
        desk = self.desk
        for tab in TABS:
            desk.press_near("push button", tab)
            time.sleep(1.5)
            if tab in CATEGORY_TABS:
                sections = desk.near("page tab list", tab, timeout=10)
                for index in range(sections.childCount):
                    desk.press_node(sections.getChildAtIndex(index))
                    time.sleep(1)
                    self.scroll(40)
            else:
                self.scroll(15)
        desk.press_near("push button", "Trang Chủ")

    # -- playback --

    def set_speed(self, text):
        self.desk.press_player_control("Tốc độ phát")
        dialog = self.desk.near("dialog", "Tốc độ phát", timeout=10)
        self.desk.press_near("push button", text, root=dialog, timeout=10)
        self.wait_hidden(dialog, "the speed dialog to close")

    def full_screen_in_and_out(self):
        desk = self.desk
        self.desk.press_player_control("Toàn màn hình")
        page = desk.near("panel", "Trình phát toàn màn hình", timeout=10)
        desk._player = desk.near("animation", "Trình phát video", root=page, timeout=10)
        time.sleep(3)
        desk.key("Escape")
        self.wait_hidden(page, "the full-screen page to close")
        desk.player(timeout=10, fresh=True)

    def watch_to_end(self):
        """Waits until the position stops moving: the episode has ended (the player stays on
        its last frame unless "auto-play next" is on, which this desk's account leaves off)."""
        desk = self.desk
        position = desk.name_starting("Vị trí ", root=desk.player())
        last, still_since = None, time.monotonic()
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline:
            now = position.name
            if now != last:
                last, still_since = now, time.monotonic()
            elif time.monotonic() - still_since > 6:
                return
            time.sleep(0.5)
        raise UiTestFailure("the episode did not end within 300 s (at %s)" % last)

    def play_episode(self, episodes, label):
        """Starts an episode from the title screen's list at 2x and watches it to its end."""
        desk = self.desk
        desk.press_node(desk.near("push button", label, root=episodes, showing=False, timeout=10))
        desk.player(fresh=True)
        desk.wait_position(lambda seconds: seconds >= 1, "%s to start" % label, timeout=60)
        self.set_speed("2.0x")
        desk._xdotool("mousemove", "5", "995")  # the controls hide again
        self.sampler.activity = "playing"
        self.watch_to_end()

    def play(self, title, round_number):
        """Opens a title found by search and plays its episodes back to back."""
        desk = self.desk
        self.first_result(self.search(title))
        desk._xdotool("mousemove", "5", "995")
        episodes = desk.near("panel", "Danh sách tập", showing=False, timeout=20)
        for number in range(1, EPISODES_PER_VISIT + 1):
            label = "Tập %d" % number
            if desk._first(lambda node: node.name == label, episodes, False) is None:
                break
            self.play_episode(episodes, label)
            self.episodes += 1
            if number == 1 and round_number % 2 == 0:
                self.step("full screen", self.full_screen_in_and_out)
        self.sampler.activity = "leaving the title"
        self.leave_title()
        self.leave_search()

    # -- syncs --

    def sync(self, number):
        desk = self.desk
        code = import_new_titles(desk, number)
        # The button's name reads "Vui lòng chờ để đồng bộ lại" for a minute after a sync.
        button = desk._wait(lambda: desk._first(
            lambda node: node.getRoleName() == "push button" and node.name == "Đồng bộ dữ liệu từ Cloud", None, True),
            "the sync button out of its cooldown", timeout=90)
        synced_before = last_sync_time(desk)
        desk.press_node(button)
        # Complete only once the time is stored: a change made before that would be missed.
        desk._wait(lambda: last_sync_time(desk) > synced_before, "the sync to complete", timeout=120)
        if not client_has(desk, code):
            raise UiTestFailure("the sync did not bring %s" % code)
        self.syncs += 1


def summarise(csv_path, minutes_settled=10):
    """The figures: at start, at 10 minutes, at the end, and the growth after 10 minutes."""
    with open(csv_path, newline="") as stream:
        rows = [row for row in csv.DictReader(stream) if row["client_rss_mb"]]
    if not rows:
        return "no samples"

    def value(row, column):
        return float(row[column]) if row[column] else float("nan")

    settled_at = minutes_settled * 60
    settled = next((row for row in rows if int(row["seconds"]) >= settled_at), rows[-1])
    after = [row for row in rows if int(row["seconds"]) >= settled_at] or rows[-1:]
    lines = ["%d samples over %.1f minutes" % (len(rows), int(rows[-1]["seconds"]) / 60.0),
             "%-16s %10s %10s %10s %10s %10s" % ("", "start", "10 min", "end", "max>10min", "growth")]
    for column in [column for column in COLUMNS[2:] if column in rows[0]]:
        start, at_settled, end = value(rows[0], column), value(settled, column), value(rows[-1], column)
        highest = max((value(row, column) for row in after if row[column]), default=float("nan"))
        growth = "%+.1f%%" % ((end - at_settled) / at_settled * 100) if at_settled else "-"
        lines.append("%-16s %10.1f %10.1f %10.1f %10.1f %10s" % (column, start, at_settled, end, highest, growth))
    return "\n".join(lines)


def plot(csv_path, png_path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as pyplot
    with open(csv_path, newline="") as stream:
        rows = [row for row in csv.DictReader(stream) if row["client_rss_mb"]]
    minutes = [int(row["seconds"]) / 60.0 for row in rows]
    figure, axes = pyplot.subplots(3, 1, figsize=(11, 10), sharex=True)
    panels = ((("rss_mb", "resident"), ("anon_mb", "private")), (("fds", ""),), (("threads", ""),))
    for axis, label, panel in zip(axes, ("memory (MB)", "open file descriptors", "threads"), panels):
        for process in ("client", "engine"):
            for suffix, kind in panel:
                column = "%s_%s" % (process, suffix)
                if column in rows[0]:
                    axis.plot(minutes, [float(row[column]) if row[column] else float("nan") for row in rows],
                              label=(process + " " + kind).strip())
        axis.set_ylabel(label)
        axis.axvline(10, color="grey", linestyle=":")
        axis.grid(True, alpha=0.3)
        axis.legend(loc="upper left")
    axes[0].axhline(300, color="red", linestyle="--", linewidth=0.8)
    axes[-1].set_xlabel("minutes")
    axes[0].set_ylim(bottom=0)
    figure.suptitle("Quillora soak: client and engine over %.0f minutes" % (minutes[-1] if minutes else 0))
    figure.tight_layout()
    figure.savefig(png_path, dpi=90)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--minutes", type=float, default=60, help="how long the session lasts")
    parser.add_argument("--out", default="soak-results", help="folder for soak.csv, soak.png, soak.log")
    parser.add_argument("--interval", type=float, default=10, help="seconds between samples")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    csv_path = os.path.join(options.out, "soak.csv")
    os.environ.setdefault("QUILLORA_UI_SHOTS", options.out)
    log = open(os.path.join(options.out, "soak.log"), "w", encoding="utf-8")
    # A stopped soak still ends its desk (X server, backend, client) and writes its figures.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    faulthandler.register(signal.SIGUSR1)  # kill -USR1 shows where a step waits
    with DemoDesk("soak") as desk:
        desk.start_client()
        sampler = Sampler(desk.client.pid, csv_path, options.interval)
        sampler.start()
        session = Session(desk, sampler, log)
        desk.sign_in_demo(EMAIL)
        try:
            desk.dismiss_welcome()
        except Exception as error:  # a busy machine's accessibility bus answers late
            session.note("the welcome notice was not pressed (%s); closed with Escape" % str(error).splitlines()[0])
            desk.key("Escape")
        end = sampler.started + options.minutes * 60
        sync_every = options.minutes * 60 / (SYNCS + 1)  # the last one well before the end
        round_number = sync_attempts = 0
        try:
            while time.monotonic() < end and desk.client.poll() is None:
                session.note("round %d: %d episodes, %d syncs, %d failed steps so far"
                             % (round_number, session.episodes, session.syncs, session.failures))
                for name, action, *arguments in (
                        ("playing", session.play, PLAYED[round_number % len(PLAYED)], round_number),
                        ("browsing", session.browse),
                        ("searching", session.search_and_open, SEARCHES[round_number % len(SEARCHES)])):
                    if time.monotonic() >= end:
                        break
                    session.step(name, action, *arguments)
                    # The syncs are spread over the time, between the other steps.
                    if sync_attempts < SYNCS and time.monotonic() - sampler.started >= (sync_attempts + 1) * sync_every:
                        sync_attempts += 1
                        session.step("syncing", session.sync, sync_attempts)
                round_number += 1
        finally:
            sampler.finished.set()
            sampler.join()
            if desk.client.poll() is not None:
                session.note("the client ended with %s" % desk.client.returncode)
            session.note("done: %d rounds, %d episodes, %d syncs, %d failed steps; steps %s"
                         % (round_number, session.episodes, session.syncs, session.failures, session.counts))
            summary = summarise(csv_path)
            session.note("\n" + summary)
            with open(os.path.join(options.out, "summary.txt"), "w", encoding="utf-8") as stream:
                stream.write(summary + "\n")
            plot(csv_path, os.path.join(options.out, "soak.png"))
    sys.exit(1 if desk.client.returncode not in (None, 0, -15) else 0)


if __name__ == "__main__":
    main()
