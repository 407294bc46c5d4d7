"""The system's media controls: the real client playing a real episode, driven over MPRIS from
the session bus as the desktop's media panel, the media keys or playerctl would."""

import os
import sys
import time

from gi.repository import GLib

sys.path.insert(0, os.path.dirname(__file__))
from demo_desk import DemoDesk  # noqa: E402
from mpris_client import ROOT, Mpris  # noqa: E402
from quillora_ui import UiTestFailure, run  # noqa: E402
from test_player import open_title_and_play  # noqa: E402

SECOND = 1_000_000


def check(condition, what):
    if not condition:
        raise UiTestFailure(what)


def commands_with_nothing_playing(mpris, desk):
    check(mpris.get("PlaybackStatus") == "Stopped", "nothing plays, yet the status is %s" % mpris.get("PlaybackStatus"))
    check(mpris.get("Identity", ROOT) == "Quillora", "the identity is %s" % mpris.get("Identity", ROOT))
    check(mpris.get("CanRaise", ROOT) and mpris.get("CanQuit", ROOT), "the client cannot be raised or quit")
    for method, signature, arguments in (("Play", None, ()), ("Pause", None, ()), ("PlayPause", None, ()),
                                         ("Stop", None, ()), ("Next", None, ()), ("Previous", None, ()),
                                         ("Seek", "x", (10 * SECOND,)),
                                         ("SetPosition", "ox", ("/app/quillora/episode/none", 0))):
        mpris.call(method, signature, *arguments)
    mpris.set("Rate", GLib.Variant("d", 1.5))
    mpris.set("Volume", GLib.Variant("d", 0.5))
    check(desk.client.poll() is None, "a command with nothing playing ended the client")
    check(mpris.get("PlaybackStatus") == "Stopped", "a command with nothing playing started something")


def mpris_drives_the_playing_episode():
    with DemoDesk("mpris") as desk:
        code, name = desk.most_viewed_title()
        desk.start_client()
        mpris = Mpris(desk.env["DBUS_SESSION_BUS_ADDRESS"])
        desk._wait(mpris.has_name, "the media player name on the session bus", timeout=30)
        commands_with_nothing_playing(mpris, desk)

        desk.sign_in_demo("vip@quillora.demo")
        desk.dismiss_welcome()
        open_title_and_play(desk, name, "Tập 1")
        desk.wait_position(lambda seconds: seconds >= 2, "playback to start")

        # What the desktop's panel shows.
        check(mpris.get("PlaybackStatus") == "Playing", "the status is %s" % mpris.get("PlaybackStatus"))
        metadata = mpris.get("Metadata")
        check(metadata.get("xesam:title") == "%s - Tập 1" % name, "the title reads %r" % metadata.get("xesam:title"))
        check(metadata.get("xesam:album") == name, "the album reads %r" % metadata.get("xesam:album"))
        check(70 * SECOND <= metadata.get("mpris:length", 0) <= 80 * SECOND, "the length is %s" % metadata)
        track = metadata["mpris:trackid"]
        check(track.startswith("/app/quillora/episode/"), "the track id is %s" % track)
        art = metadata.get("mpris:artUrl", "")
        check(art == "" or (art.startswith("file://") and os.path.exists(art[len("file://"):])),
              "the art is not a file on disk: %s" % art)
        check(mpris.get("CanGoNext") and mpris.get("CanSeek"), "the controls cannot go on or seek")

        # PlayPause pauses and resumes, and says so with PropertiesChanged.
        since = time.monotonic()
        mpris.call("PlayPause")
        mpris.wait_change("PlaybackStatus", lambda status: status == "Paused", since)
        paused_at = desk.position_seconds()
        time.sleep(2)
        check(desk.position_seconds() == paused_at, "the position moved on while paused")
        since = time.monotonic()
        mpris.call("Play")
        mpris.wait_change("PlaybackStatus", lambda status: status == "Playing", since)
        mpris.call("Pause")
        mpris.wait_change("PlaybackStatus", lambda status: status == "Paused", since)

        # Seeking, relative and absolute, is seen on screen and announced by Seeked.
        since = time.monotonic()
        at = desk.position_seconds()
        mpris.call("Seek", "x", 10 * SECOND)
        desk.wait_position(lambda seconds: seconds == at + 10, "Seek to move 10 s on", 10)
        mpris.call("SetPosition", "ox", track, 40 * SECOND)
        desk.wait_position(lambda seconds: seconds == 40, "SetPosition to 40 s", 10)
        mpris.pump(0.5)
        check(any(when >= since and abs(position - 40 * SECOND) < SECOND for when, position in mpris.seeks),
              "no Seeked at 40 s: %s" % mpris.seeks)
        check(abs(mpris.get("Position") - 40 * SECOND) < SECOND, "Position reads %s" % mpris.get("Position"))

        # Bad input is refused or clamped, as MPRIS says; the client goes on.
        for arguments in ((track.replace("episode/", "episode/x"), 20 * SECOND), (track, -5 * SECOND),
                          (track, 3600 * SECOND)):
            mpris.call("SetPosition", "ox", *arguments)
        mpris.call("Seek", "x", -(2 ** 62))
        desk.wait_position(lambda seconds: seconds == 0, "a huge backward Seek to land at the start", 10)
        mpris.set("Rate", GLib.Variant("d", -1.0))
        mpris.set("Rate", GLib.Variant("d", 50.0))
        mpris.pump(0.5)
        check(mpris.get("Rate") == 2.0, "a rate of 50 reads %s, not the fastest speed" % mpris.get("Rate"))
        mpris.set("Volume", GLib.Variant("d", -3.0))
        desk._wait(lambda: mpris.get("Volume") == 0.0, "a negative volume to mute", 10)
        mpris.set("Volume", GLib.Variant("d", 7.0))
        desk._wait(lambda: mpris.get("Volume") == 1.0, "a volume above 1 to be full", 10)
        mpris.set("Rate", GLib.Variant("d", 1.0))
        check(desk.client.poll() is None, "bad input ended the client")

        # Next plays the next episode, as the on-screen button does.
        since = time.monotonic()
        mpris.call("Next")
        mpris.wait_change("Metadata", lambda data: data.get("xesam:title") == "%s - Tập 2" % name, since, 30)
        desk.near("heading", "Tập 2", root=desk.player(), showing=False, timeout=30)

        # Raise brings a minimised window back.
        desk._xdotool("windowminimize", desk.window_id())
        desk._wait(lambda: "HIDDEN" in desk.window_state(), "the window to be minimised", 10)
        mpris.call("Raise", interface=ROOT)
        desk._wait(lambda: "HIDDEN" not in desk.window_state(), "Raise to bring the window back", 10)


def mpris_next_obeys_the_lock():
    """A free account plays the VIP version's first episode, open to everyone; Next from the
    media controls meets the lock of episode 2 as the on-screen button does."""
    with DemoDesk("mpris-lock") as desk:
        _, name = desk.most_viewed_title()
        desk.start_client()
        mpris = Mpris(desk.env["DBUS_SESSION_BUS_ADDRESS"])
        desk.sign_in_demo("free@quillora.demo")
        desk.dismiss_welcome()
        desk._xdotool("mousemove", "5", "995")
        desk.press_near("push button", name, timeout=60)
        desk.near("panel", "Khu vực phát", timeout=20)
        desk.press_node(desk.near("page tab", "VIP (Thuyết Minh)", showing=False))
        desk.press_node(desk.any_node("push button", "Tập 1"))
        desk.player()
        desk.wait_position(lambda seconds: seconds >= 2, "playback to start")
        check(mpris.get("CanGoNext"), "the controls offer no next episode")

        mpris.call("Next")
        desk.wait_name("Tập tiếp theo dành cho VIP. Vui lòng nâng cấp.", timeout=10)
        time.sleep(2)
        title = mpris.get("Metadata").get("xesam:title")
        check(title == "%s - Tập 1" % name, "Next went past the lock: the title reads %r" % title)
        check(mpris.get("PlaybackStatus") == "Playing", "the locked Next stopped the episode")


if __name__ == "__main__":
    run([mpris_drives_the_playing_episode, mpris_next_obeys_the_lock])
