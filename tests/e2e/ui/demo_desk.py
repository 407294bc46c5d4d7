"""A desk whose backend holds the demo catalogue, clips and accounts (`seed-demo`), with
helpers to reach the player: the title to open, signing in as a demo account, reading the
player's texts, comparing pixels of the screen and the window's bounds."""

import json
import os
import sqlite3
import subprocess
import time

from quillora_ui import Desk, UiTestFailure

LONG_CLIP = "clip-3.mkv"  # 75 s, a 5 s intro: long enough to seek by 10 s and to count a view


class DemoDesk(Desk):
    def __enter__(self):
        super().__enter__()
        self.backend_cli("seed-demo", "--data", self.backend_data)
        return self

    def password(self, email):
        with open(os.path.join(self.backend_data, "demo-accounts.txt"), encoding="utf-8") as stream:
            for line in stream:
                parts = line.split()
                if len(parts) == 2 and parts[0] == email:
                    return parts[1]
        raise UiTestFailure("no demo account %s" % email)

    def sign_in_demo(self, email):
        self.sign_in(email, self.password(email))

    def dismiss_welcome(self):
        """The demo's global notice comes once after sign-in: "Đã hiểu" closes it."""
        self.press("push button", "Đã hiểu", timeout=60)
        self.wait_gone("push button", "Đã hiểu", timeout=10)

    def start_signed_in(self, email, logging_rules):
        """The client with `logging_rules` on, signed in as the demo account `email`, past the
        welcome notice; returns the path of its log."""
        self.env["QT_LOGGING_RULES"] = logging_rules
        self.start_client()
        self.sign_in_demo(email)
        self.dismiss_welcome()
        return os.path.join(self.client_home, "data", "logs", "quillora.log")

    def most_viewed_title(self, first_clip=LONG_CLIP):
        """(code, name) of the most viewed series whose first free episode plays `first_clip`:
        the trending carousel of the home page shows it."""
        connection = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.backend_data, "backend.sqlite3"), uri=True)
        try:
            rows = connection.execute("SELECT code, record, source FROM movies WHERE is_deleted = 0").fetchall()
        finally:
            connection.close()
        best = None
        for code, record, source in rows:
            record, source = json.loads(record), json.loads(source)
            episode = source.get("storage", {}).get("episodes", {}).get("Vietsub/1", {})
            if episode.get("filename") == first_clip and (best is None or record["view_count"] > best[2]):
                best = (code, record["name_vi"], record["view_count"])
        if best is None:
            raise UiTestFailure("no demo title starts with %s" % first_clip)
        return best[0], best[1]

    # ---- the player ---------------------------------------------------------------------

    def near(self, role, name, root=None, showing=True, timeout=20):
        """An object by role and exact name, searched shallow first (below `root`)."""
        return self._wait(lambda: self._first(lambda node: node.getRoleName() == role and node.name == name, root,
                                              showing), "%s %r" % (role, name), timeout)

    def near_gone(self, role, name, root=None, timeout=20):
        self._wait(lambda: self._first(lambda node: node.getRoleName() == role and node.name == name, root, True)
                   is None, "%s %r to go" % (role, name), timeout)

    def press_near(self, role, name, root=None, timeout=20):
        return self.press_node(self.near(role, name, root, timeout=timeout))

    def any_node(self, role, name, timeout=20):
        """An object by role and exact name, shown or not."""
        return self.near(role, name, showing=False, timeout=timeout)

    def name_starting(self, prefix, root=None, timeout=20):
        return self._wait(lambda: self._first(lambda node: node.name.startswith(prefix), root, False),
                          "a name starting %r" % prefix, timeout)

    def player(self, timeout=30, fresh=False):
        """The player view on screen; kept between calls (the tree is large), looked up again
        when `fresh` or when it is no longer shown (the full-screen page came or went)."""
        cached = getattr(self, "_player", None)
        if cached is not None and not fresh:
            try:
                if cached.getState().contains(self._atspi().STATE_SHOWING):
                    return cached
            except Exception:
                pass
        self._player = self.near("animation", "Trình phát video", timeout=timeout)
        return self._player

    def show_player_controls(self):
        """A mouse movement over the video shows the controls; returns the player."""
        video = self.player()
        self.pointer_to(video, dx=-40)
        self.pointer_to(video, dx=-30)
        self.near("push button", "Danh sách tập", root=video, timeout=10)
        return video

    def press_player_control(self, name):
        self.press_near("push button", name, root=self.show_player_controls(), timeout=10)

    def position_seconds(self):
        """The player's position from its time text ("Vị trí 00:01:05")."""
        text = self.name_starting("Vị trí ", root=self.player()).name[len("Vị trí "):]
        hours, minutes, seconds = (int(part) for part in text.split(":"))
        return hours * 3600 + minutes * 60 + seconds

    def wait_position(self, probe, what, timeout=30):
        seen = []

        def check():
            seen[:] = [self.position_seconds()]
            return probe(seen[0])
        try:
            self._wait(check, what, timeout)
        except UiTestFailure:
            raise UiTestFailure("%s; the position stays at %s s" % (what, seen))
        return seen[0]

    def box(self, node):
        extents = node.queryComponent().getExtents(0)
        return extents.x, extents.y, extents.width, extents.height

    def pointer_to(self, node, dx=0, dy=0):
        x, y, width, height = self.box(node)
        self._xdotool("mousemove", str(x + width // 2 + dx), str(y + height // 2 + dy))

    def crop(self, box, label):
        x, y, width, height = box
        path = os.path.join(self.dir, "%s.png" % label)
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y), path],
                       env=self.env, check=True, capture_output=True)
        return path

    def pixels_differ(self, first, second):
        done = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], env=self.env, capture_output=True,
                              text=True)
        try:
            return float(done.stderr.split()[0]) > 0
        except (ValueError, IndexError):
            return False

    # ---- the window ---------------------------------------------------------------------

    def window_id(self):
        found = subprocess.run(["xdotool", "search", "--pid", str(self.client.pid), "--name", "Quillora"],
                               env=self.env, capture_output=True, text=True).stdout.split()
        if not found:
            raise UiTestFailure("no client window")
        return found[-1]

    def window_bounds(self):
        """The window's client area: (x, y, width, height) on the screen."""
        info = subprocess.run(["xwininfo", "-id", self.window_id()], env=self.env, capture_output=True,
                              text=True).stdout
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def leave_full_screen(self, bounds):
        """Escape leaves the full-screen page, and the window is back at `bounds`."""
        self.key("Escape")
        self.near_gone("panel", "Trình phát toàn màn hình", timeout=10)
        try:
            self._wait(lambda: self.window_bounds() == bounds, "the window's earlier bounds", 10)
        except UiTestFailure:
            raise UiTestFailure("the window is at %s, not back at %s" % (self.window_bounds(), bounds))
        self.player(timeout=10, fresh=True)

    def place_window(self, x, y, width, height):
        subprocess.run(["wmctrl", "-i", "-r", self.window_id(), "-e", "0,%d,%d,%d,%d" % (x, y, width, height)],
                       env=self.env, check=True)
        time.sleep(0.5)
