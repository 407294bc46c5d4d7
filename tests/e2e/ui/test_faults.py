"""Faults a user meets, with the real client, engine and backend: the client killed in the
middle of a catalogue sync, the disk filling up while titles are written, and the backend
out of reach at start-up."""

import glob
import json
import os
import signal
import socket
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from quillora_ui import Desk, UiTestFailure, run  # noqa: E402

GENERATOR = os.path.join(os.path.dirname(__file__), "../../../bench/data/generate_catalogue_body.py")
RECORDS = 4000
MAIN_FRAME = ("push button", "Đăng xuất")
SYNC_BUTTON = ("push button", "Đồng bộ dữ liệu từ Cloud")


def import_catalogue(desk):
    """A synthetic catalogue in the backend; returns the codes a full sync must leave."""
    body = os.path.join(desk.dir, "catalogue.json")
    subprocess.run([sys.executable, GENERATOR, "--records", str(RECORDS), "--out", body], check=True)
    with open(body, encoding="utf-8") as stream:
        records = json.load(stream)["movies"]
    for record in records:  # their hosts do not exist; a poster that fails to load is another test's
        record.pop("thumbnail_1", None)
        record.pop("banner", None)
    with open(body, "w", encoding="utf-8") as stream:
        json.dump({"movies": records}, stream, ensure_ascii=False)
    desk.backend_cli("import-catalogue", "--data", desk.backend_data, body)
    return sorted(record["code"] for record in records if not record.get("is_deleted"))


def database_path(desk):
    return os.path.join(desk.client_home, "data", "QuilloraDatabase.db")


def stored_codes(desk):
    """Every code row in the client's catalogue, duplicates included, in code order."""
    connection = sqlite3.connect(database_path(desk), timeout=10)
    try:
        return [row[0] for row in connection.execute("SELECT code FROM movies ORDER BY code")]
    finally:
        connection.close()


def preferences(desk):
    paths = glob.glob(os.path.join(desk.client_home, "config", "**", "*.json"), recursive=True)
    if not paths:
        return {}
    with open(paths[0], encoding="utf-8") as stream:
        return json.load(stream)


def engine_of(desk):
    """The process id of the client's streaming engine (its one child), once it runs."""
    def child():
        found = subprocess.run(["pgrep", "-P", str(desk.client.pid)], capture_output=True, text=True).stdout.split()
        return int(found[0]) if found else None
    return desk._wait(child, "the streaming engine", timeout=30)


def check_catalogue(desk, expected, what):
    codes = stored_codes(desk)
    if len(codes) != len(set(codes)):
        raise UiTestFailure("%s: duplicated rows in the catalogue" % what)
    if codes != expected:
        missing = sorted(set(expected) - set(codes))
        raise UiTestFailure("%s: %d of %d titles, missing e.g. %s" % (what, len(codes), len(expected), missing[:3]))


def killed_during_sync_resumes_on_restart():
    """SIGKILL while the first catalogue sync writes: the engine ends with the client, and
    after a restart the sync completes with every title once."""
    with Desk("sigkill") as desk:
        expected = import_catalogue(desk)
        desk.add_user("an@example.vn", "secret1", "--vip")
        desk.start_client()
        engine = engine_of(desk)
        desk.sign_in("an@example.vn", "secret1")
        # Once the sync answer has gone out, an open rollback journal marks its write.
        journal = database_path(desk) + "-journal"
        backend_log = os.path.join(desk.dir, "backend.log")
        desk._wait(lambda: "getFullMovieSyncData 200" in open(backend_log).read(), "the sync answer", timeout=60)
        deadline = time.monotonic() + 30
        while not os.path.exists(journal):
            if time.monotonic() > deadline:
                raise UiTestFailure("no write transaction of the catalogue sync seen")
            time.sleep(0.005)
        desk.client.send_signal(signal.SIGKILL)
        desk.client.wait(10)
        desk._wait(lambda: subprocess.run(["kill", "-0", str(engine)], capture_output=True).returncode != 0,
                   "the engine to end with the client", timeout=5)
        if "last_sync_timestamp" in preferences(desk):
            raise UiTestFailure("the sync had completed before the kill; nothing was interrupted")

        desk.start_client()
        desk.sign_in("an@example.vn", "secret1")
        desk.find(*MAIN_FRAME, timeout=90)
        desk._wait(lambda: "last_sync_timestamp" in preferences(desk), "the sync to complete", timeout=90)
        check_catalogue(desk, expected, "after the restart")


class SmallDisk:
    """A tmpfs of `megabytes` mounted on `path`; resize() gives the space back."""

    def __init__(self, path, megabytes):
        self.path = path
        os.makedirs(path, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dm" % megabytes, "tmpfs", path], check=True)

    def resize(self, megabytes):
        subprocess.run(["mount", "-o", "remount,size=%dm" % megabytes, self.path], check=True)

    def close(self):
        subprocess.run(["umount", "-l", self.path], check=False)


def disk_full_fails_the_batch_and_the_next_sync_succeeds():
    """The data folder fills up during the first sync: no title of that batch is kept, the
    user reaches the main frame, and a manual sync once space is back brings every title."""
    if os.geteuid() != 0:
        print("SKIP   mounting a small disk needs root", flush=True)
        return
    with Desk("disk-full") as desk:
        expected = import_catalogue(desk)
        desk.add_user("an@example.vn", "secret1", "--vip")
        disk = SmallDisk(os.path.join(desk.client_home, "data"), 8)
        try:
            desk.start_client()
            desk.sign_in("an@example.vn", "secret1")
            desk.find(*MAIN_FRAME, timeout=90)
            log = open(os.path.join(desk.dir, "client.log"), encoding="utf-8", errors="replace").read()
            if "full" not in log:
                raise UiTestFailure("the disk did not fill up; no failure in the log")
            if stored_codes(desk):
                raise UiTestFailure("part of the failed batch was kept")
            if "last_sync_timestamp" in preferences(desk):
                raise UiTestFailure("a failed sync was recorded as done")

            disk.resize(256)
            desk.press(*SYNC_BUTTON)
            desk._wait(lambda: "last_sync_timestamp" in preferences(desk), "the manual sync to complete", 90)
            check_catalogue(desk, expected, "after the manual sync")
        finally:
            if desk.client and desk.client.poll() is None:
                desk.client.kill()
                desk.client.wait(10)
            disk.close()


class SilentServer:
    """A loopback port whose connections are accepted by the system and never answered."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(64)
        self.url = "http://127.0.0.1:%d" % self.socket.getsockname()[1]


class RefusingPort:
    """A loopback port held bound and never listened on: connections are refused, and no
    other program can take the port while the test runs."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.url = "http://127.0.0.1:%d" % self.socket.getsockname()[1]


def unreachable_backend_takes_the_offline_paths():
    """Backend down (refused) or hanging (silent) at start-up: the gates give up within their
    time limit and fall back to what the last start cached, here a raised minimum version."""
    with Desk("offline") as desk:
        desk.backend_cli("config", "set", "--data", desk.backend_data, "version_control",
                         "min_version_windows=99.0.0", "download_url_windows=")
        desk.start_client()
        desk.find("push button", "TẢI BẢN CẬP NHẬT", timeout=30)
        desk.client.send_signal(signal.SIGTERM)
        desk.client.wait(10)

        refusing, silent = RefusingPort(), SilentServer()
        for name, url, limit in (("refused", refusing.url, 15), ("silent", silent.url, 45)):
            desk.change_config(backendBaseUrl=url, authEndpoint=url, firestoreEndpoint=url)
            started = time.monotonic()
            desk.start_client()
            desk.find("push button", "TẢI BẢN CẬP NHẬT", timeout=limit + 5)
            took = time.monotonic() - started
            if took > limit:
                raise UiTestFailure("%s backend: the cached gate took %.1f s (limit %d s)" % (name, took, limit))
            print("       %s backend: update gate from the cache after %.1f s" % (name, took), flush=True)
            desk.client.send_signal(signal.SIGTERM)
            if desk.client.wait(10) != 0:
                raise UiTestFailure("%s backend: the client did not end cleanly" % name)


if __name__ == "__main__":
    run([killed_during_sync_resumes_on_restart, disk_full_fails_the_batch_and_the_next_sync_succeeds,
         unreachable_backend_takes_the_offline_paths])
