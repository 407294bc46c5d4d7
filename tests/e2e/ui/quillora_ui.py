"""Drives the real client as a screen-reader user would, through the accessibility tree.

A `Desk` starts its own X server (Xvfb) with a window manager, a D-Bus session with the
accessibility bus, a real quillora-backend in a fresh data folder, and the client itself.
Controls are found by role and name and pressed with their accessible "press" action;
keys go to the focused window as a keyboard would send them. The backend and the client run
on one clock set to a morning hour in UTC+7 (`Desk.now()` reads it), so that tests behave
the same at any hour.

    with Desk() as desk:
        desk.add_user("an@example.vn", "secret1")
        desk.start_client()
        desk.sign_in("an@example.vn", "secret1")
        desk.press("push button", "Tài khoản")
        desk.wait_name("Hồ Sơ Tu Luyện")
"""

import collections
import datetime
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN_DIR = os.environ.get("QUILLORA_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../../build/bin"))
SCREEN = "1600x1000x24"
# Waits for the client grow by this factor in an instrumented build (scripts/test --sanitize).
TIME_FACTOR = int(os.environ.get("QUILLORA_TEST_TIME_FACTOR", "1"))


class UiTestFailure(AssertionError):
    pass


# A warning or error of the QML engine: it names the QML file and line it comes from.
QML_PROBLEM = re.compile(r"\.qml:\d+(:\d+)?: |QQmlApplicationEngine failed|QQmlComponent: ")


def qml_problems(log_text):
    return [line for line in log_text.splitlines() if QML_PROBLEM.search(line)]


# A report of the sanitizers of an instrumented build (scripts/test --sanitize).
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak|Thread)Sanitizer|: runtime error: ")


def sanitizer_reports(log_text):
    return [line for line in log_text.splitlines() if SANITIZER_REPORT.search(line)]


def _wait_for_line(stream, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        line = stream.readline()
        if line:
            return line.strip()
        time.sleep(0.05)
    raise UiTestFailure("no %s within %d s" % (what, timeout))


def press_node(node):
    """The accessible "press" of a control, as a screen reader's activation does it."""
    actions = node.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    for wanted in ("press", "Press", "click"):
        if wanted in names:
            actions.doAction(names.index(wanted))
            return node
    raise UiTestFailure("%r offers no press action (only %s)" % (node.name, names))


class Desk:
    """One X display, D-Bus session, backend and client; everything ends with the `with`."""

    press_node = staticmethod(press_node)

    def __init__(self, name="ui"):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix="quillora-%s-" % name)
        self.backend_data = os.path.join(self.dir, "backend")
        self.client_home = os.path.join(self.dir, "client")
        self.config_path = os.path.join(self.dir, "quillora.json")
        self.env = dict(os.environ)
        # The backend and the client share a clock set to a morning hour in UTC+7, so that a
        # free account never meets the night closure, whatever the hour the tests run at. All
        # of them are moved alike: the backend checks the time of each signed request, and a
        # sync asks for the changes since the backend's last answer. `now()` reads it.
        self.clock_offset = _seconds_to_vietnam_hour(10)
        self.clock = _faketime(self.clock_offset)
        self._processes = []
        self.client = None
        self.port = None
        self._registry = None
        self.shots = []

    # ---- setting up ---------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_display()
            self._start_dbus()
            self._start_backend()
        except BaseException:
            # Without the `with` body, nothing else ends what has started: a display left
            # running keeps the test's output open and the test runner waiting.
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self.screenshot("failure")
            log = os.path.join(self.dir, "client.log")
            if os.path.exists(log):
                sys.stderr.write(open(log, encoding="utf-8", errors="replace").read()[-4000:])
        for process in reversed(self._processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(30 * TIME_FACTOR)  # an instrumented build checks for leaks on its way out
                except subprocess.TimeoutExpired:
                    process.kill()
        problems = qml_problems(self.client_log()) if kind is None else []
        reports = sanitizer_reports(self.client_log() + self._log("backend.log"))
        if kind is None and not problems and not reports and not os.environ.get("QUILLORA_UI_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)
        else:
            sys.stderr.write("ui: kept %s\n" % self.dir)
        if reports:
            raise UiTestFailure("sanitizer reports in the logs of %s:\n%s" % (self.dir, "\n".join(reports[:20])))
        if problems:
            raise UiTestFailure("QML warnings or errors in the client's log:\n" + "\n".join(problems[:20]))
        return False

    def client_log(self):
        """Everything the client wrote, over all its starts."""
        return self._log("client.log")

    def _log(self, name):
        path = os.path.join(self.dir, name)
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", errors="replace") as stream:
            return stream.read()

    def _spawn(self, arguments, **options):
        options.setdefault("env", self.env)
        process = subprocess.Popen(arguments, **options)
        self._processes.append(process)
        return process

    def _start_display(self):
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                    pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as stream:
            display = _wait_for_line(stream, "X display")
        self.env["DISPLAY"] = ":" + display
        log = open(os.path.join(self.dir, "openbox.log"), "a")
        window_manager = None

        def window_manager_runs():
            # A window manager that ends before it takes the display is started again (a run
            # once waited the whole minute for it); what it said goes to openbox.log.
            nonlocal window_manager
            if window_manager is None or window_manager.poll() is not None:
                window_manager = self._spawn(["openbox"], stdout=log, stderr=log)
            return subprocess.run(["wmctrl", "-m"], env=self.env, capture_output=True).returncode == 0
        self._wait(window_manager_runs, "the window manager", timeout=60)

    def _start_dbus(self):
        """A session bus that starts the accessibility bus only: no keyring daemon whose
        password prompt would take the keyboard and the pointer from the client."""
        services = os.path.join(self.dir, "dbus-services")
        os.makedirs(services)
        shutil.copy("/usr/share/dbus-1/services/org.a11y.Bus.service", services)
        config = os.path.join(self.dir, "dbus-session.conf")
        with open("/usr/share/dbus-1/session.conf", encoding="utf-8") as stream:
            text = stream.read()
        with open(config, "w", encoding="utf-8") as stream:
            stream.write(text.replace("<standard_session_servicedirs />", "<servicedir>%s</servicedir>" % services))
        bus = self._spawn(["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _wait_for_line(bus.stdout, "D-Bus address")
        # The accessibility client library reads the session from this process's own
        # environment when it is first imported.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            os.environ[key] = self.env[key]
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"
        self.env.pop("QT_QPA_PLATFORM", None)

    def backend_cli(self, *arguments, stdin=""):
        command = [os.path.join(BIN_DIR, "quillora-backend"), *arguments]
        done = subprocess.run(command, input=stdin, text=True, capture_output=True, env=dict(self.env, **self.clock))
        if done.returncode != 0:
            raise UiTestFailure("%s failed: %s" % (" ".join(arguments), done.stderr))
        return done.stdout

    def _start_backend(self):
        self.backend_cli("init", "--data", self.backend_data)
        log = open(os.path.join(self.dir, "backend.log"), "w")
        server = self._spawn([os.path.join(BIN_DIR, "quillora-backend"), "serve", "--data", self.backend_data,
                              "--listen", "127.0.0.1:0"], env=dict(self.env, **self.clock), stdout=subprocess.PIPE,
                             stderr=log, text=True)
        self.port = int("".join(ch for ch in _wait_for_line(server.stdout, "backend port") if ch.isdigit()))
        self.backend_cli("client-config", "--data", self.backend_data, "--url", "http://127.0.0.1:%d" % self.port,
                         "--out", self.config_path)

    def add_user(self, email, password, *extra):
        self.backend_cli("user", "add", "--data", self.backend_data, "--email", email, *extra, stdin=password + "\n")

    def change_config(self, **values):
        with open(self.config_path, encoding="utf-8") as stream:
            config = json.load(stream)
        config.update(values)
        with open(self.config_path, "w", encoding="utf-8") as stream:
            json.dump(config, stream)

    def now(self):
        """The time on the desk's clock, in seconds since the epoch."""
        return time.time() + self.clock_offset

    def start_client(self, vietnam_hour=None):
        """Starts the client on the desk's clock, or with its clock alone moved to
        `vietnam_hour`:30 of today in UTC+7."""
        clock = self.clock if vietnam_hour is None else _faketime(_seconds_to_vietnam_hour(vietnam_hour))
        env = dict(self.env, QUILLORA_HOME=self.client_home, QUILLORA_CONFIG=self.config_path, **clock)
        log = open(os.path.join(self.dir, "client.log"), "a")  # kept over restarts, checked at the end
        self.client = self._spawn([os.path.join(BIN_DIR, "quillora")], env=env, stdout=log, stderr=subprocess.STDOUT)
        self._wait(lambda: self._application() is not None, "the client on the accessibility bus", timeout=30)

    # ---- the accessibility tree ---------------------------------------------------------

    def _atspi(self):
        if self._registry is None:
            import pyatspi  # needs the session set up above
            self._registry = pyatspi
        return self._registry

    def _application(self):
        pyatspi = self._atspi()
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            try:
                # The desk's bus holds this client only; its process id is not always
                # reported (a preloaded clock library hides it).
                if application is not None and application.name == "Quillora":
                    return application
            except Exception:
                continue
        return None

    def _walk(self, node, depth=0):
        if node is None or depth > 60:
            return
        yield node
        try:
            count = node.childCount
        except Exception:
            return
        for index in range(count):
            try:
                child = node.getChildAtIndex(index)
            except Exception:
                continue
            yield from self._walk(child, depth + 1)

    def controls(self, showing_only=True):
        """Every accessible object of the client's windows that is on screen."""
        pyatspi = self._atspi()
        found = []
        for node in self._walk(self._application()):
            try:
                if showing_only and not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
            except Exception:
                continue
            found.append(node)
        return found

    def _breadth_first(self, root=None):
        """Objects below `root` (the client by default), the shallow ones first: dialogs, notices
        and the player's controls are found without walking every card of the pages below."""
        queue = collections.deque([root if root is not None else self._application()])
        while queue:
            node = queue.popleft()
            if node is None:
                continue
            yield node
            try:
                queue.extend(node.getChildAtIndex(index) for index in range(node.childCount))
            except Exception:
                continue

    def _first(self, test, root=None, showing=True):
        """The first object below `root`, shallow ones first, that passes `test` (and is on
        screen, unless `showing` is false). Reading each object over the bus is slow under
        load, so a search stops at its first match: a notice shown for a second is caught."""
        state = self._atspi().STATE_SHOWING
        for node in self._breadth_first(root):
            try:
                if test(node) and (not showing or node.getState().contains(state)):
                    return node
            except Exception:
                continue
        return None

    def dump(self):
        """The controls on screen, one a line: for a failing test's message."""
        return "\n".join(self.describe(node) for node in self.controls())

    @staticmethod
    def label(node):
        """What a screen reader announces: the name, or for a password field (whose name the
        platform bridge leaves empty) its description."""
        return node.name or (node.description if node.getRoleName() == "password text" else "")

    @classmethod
    def describe(cls, node):
        try:
            return "%s %r" % (node.getRoleName(), cls.label(node))
        except Exception:
            return "(gone)"

    def find(self, role, name, timeout=20):
        return self._wait(lambda: self._first(lambda node: node.getRoleName() == role and self.label(node) == name),
                          "%s %r" % (role, name), timeout)

    def wait_name(self, text, timeout=20):
        """Waits until an object on screen carries `text` in its name."""
        return self._wait(lambda: self._first(lambda node: text in node.name), "a text holding %r" % text, timeout)

    def wait_gone(self, role, name, timeout=20):
        def gone():
            for node in self.controls():
                try:
                    if node.getRoleName() == role and self.label(node) == name:
                        return False
                except Exception:
                    continue
            return True
        self._wait(gone, "%s %r to disappear" % (role, name), timeout)

    def press(self, role, name, timeout=20):
        """The accessible "press" of the control, as a screen reader's activation does it."""
        return press_node(self.find(role, name, timeout))

    def focused(self):
        pyatspi = self._atspi()
        for node in self.controls():
            try:
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    return node
            except Exception:
                continue
        return None

    def wait_focus(self, role, name, timeout=10):
        def match():
            node = self.focused()
            try:
                return node if node is not None and node.getRoleName() == role and self.label(node) == name else None
            except Exception:
                return None
        try:
            return self._wait(match, "focus on %s %r" % (role, name), timeout)
        except UiTestFailure as failure:
            raise UiTestFailure("%s; focus is on %s" % (failure, self.describe(self.focused())))

    # ---- keyboard and screen ------------------------------------------------------------

    def key(self, *names):
        self._xdotool("key", "--delay", "80", *names)

    def type(self, text):
        self._xdotool("type", "--delay", "30", "--", text)  # a text may start with "-"

    def _xdotool(self, *arguments):
        window = subprocess.run(["xdotool", "search", "--pid", str(self.client.pid), "--name", "Quillora"],
                                env=self.env, capture_output=True, text=True).stdout.split()
        if window:
            subprocess.run(["xdotool", "windowactivate", "--sync", window[-1]], env=self.env, capture_output=True)
        subprocess.run(["xdotool", *arguments], env=self.env, check=True)
        time.sleep(0.2)

    def window_state(self):
        window = subprocess.run(["xdotool", "search", "--pid", str(self.client.pid), "--name", "Quillora"],
                                env=self.env, capture_output=True, text=True).stdout.split()
        if not window:
            return ""
        return subprocess.run(["xprop", "-id", window[-1], "_NET_WM_STATE"], env=self.env, capture_output=True,
                              text=True).stdout

    def unmaximise(self):
        window = subprocess.run(["xdotool", "search", "--pid", str(self.client.pid), "--name", "Quillora"],
                                env=self.env, capture_output=True, text=True).stdout.split()
        subprocess.run(["wmctrl", "-i", "-r", window[-1], "-b", "remove,maximized_vert,maximized_horz"],
                       env=self.env, check=True)
        self._wait(lambda: "MAXIMIZED" not in self.window_state(), "the window to be un-maximised")

    def screenshot(self, label):
        """Saves the screen under QUILLORA_UI_SHOTS (or the desk's folder) and returns the path."""
        folder = os.environ.get("QUILLORA_UI_SHOTS", self.dir)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "%s-%s.png" % (self.name, label))
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True)
        self.shots.append(path)
        return path

    # ---- common steps -------------------------------------------------------------------

    def sign_in(self, email, password):
        """Fills the form with the keyboard and presses "ĐĂNG NHẬP" as a screen reader does."""
        self.find("push button", "ĐĂNG NHẬP", timeout=30)
        self.wait_focus("text", "Email")
        self.type(email)
        self.key("Tab")
        self.wait_focus("password text", "Mật khẩu")
        self.type(password)
        self.press("push button", "ĐĂNG NHẬP")

    @staticmethod
    def _wait(probe, what, timeout=20):
        timeout *= TIME_FACTOR
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = probe()
            except Exception:
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise UiTestFailure("waited %d s for %s" % (timeout, what))
            time.sleep(0.2)


def _seconds_to_vietnam_hour(hour):
    """Whole seconds from now to `hour`:30 of the current UTC+7 day (negative when past)."""
    vietnam = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=7)
    target = vietnam.replace(hour=hour, minute=30, second=0, microsecond=0)
    return int((target - vietnam).total_seconds())


def _faketime(offset):
    """libfaketime settings that move a process's clock by `offset` seconds."""
    library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
    if not os.path.exists(library):
        raise UiTestFailure("libfaketime is missing (scripts/setup installs faketime)")
    # A preload of the caller's (keep_libraries.c in a sanitizer run) stays beside it.
    preload = ":".join(filter(None, [library, os.environ.get("LD_PRELOAD")]))
    # FAKETIME_FORCE_MONOTONIC_FIX=0: the library's own pick for this C library rewrites the
    # deadline of a wait on a monotonic condition variable, and every timed wait then ends at
    # once (QThread::wait(5000) returned false in 0 ms: the network access manager's thread
    # was left to a deleteLater that never runs, and leaked).
    return {"LD_PRELOAD": preload, "FAKETIME": "%+ds" % offset, "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            "FAKETIME_NO_CACHE": "1", "FAKETIME_FORCE_MONOTONIC_FIX": "0"}


def run(tests):
    """Runs each test function in a process of its own (the accessibility client binds to the
    first D-Bus session it sees); prints a line per test and exits non-zero on failure."""
    by_name = {test.__name__: test for test in tests}
    if len(sys.argv) > 1:
        test = by_name[sys.argv[1]]
        try:
            test()
        except Exception as error:  # a failed step, or a broken tree
            print("FAIL!  %s: %s" % (test.__name__, error), flush=True)
            sys.exit(1)
        sys.exit(0)
    failures = 0
    for name in by_name:
        started = time.monotonic()
        done = subprocess.run([sys.executable, sys.argv[0], name])
        if done.returncode == 0:
            print("PASS   %s (%.1f s)" % (name, time.monotonic() - started), flush=True)
        else:
            failures += 1
    sys.exit(1 if failures else 0)
