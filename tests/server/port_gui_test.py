"""The control port in the classroom, on the real server in Xvfb: --control
on its own opens the window at once and takes its one viewer whenever it
comes (with the whole picture so far); the Release button lets the holding
program go; the brush goes up, in the window too, when the holder leaves;
the notice line shows a refusal for a few seconds; --quiet keeps the console
to people and programs."""

import re
import time

from harness import (Program, WindowDriver, Xvfb, asset_dir, binary, check, click, find_window, free_port, run_cases,
                     screenshot, xdotool)
from control_gui_test import Peer, wait_until, white_count

TITLE = "Tintlimb 3.0 Server"
RELEASE = (260, 615)                 # the middle of the Release button
RELEASE_BOX = (232, 602, 288, 628)   # inside it
PAINT_BOX = (465, 572, 485, 590)     # the Paint check button's box
NOTICE = (20, 652, 930, 682)         # the notice line


class ControlAlone(WindowDriver):
    """tintlimb-server --control without --share, on free ports."""

    def __init__(self, xvfb, *options):
        super().__init__(xvfb)
        self.cwd = asset_dir(with_pictures=False)
        self.port, self.control_port = free_port(), free_port()
        self.program = Program(xvfb, [binary("server/tintlimb-server"), "--port", str(self.port), "--control",
                                      "--control-port", str(self.control_port), *options], cwd=self.cwd)
        # No viewer yet: the window opens at once all the same.
        self.wid = find_window(xvfb, self.program.pid, TITLE)
        self.program.wait_for(r"Controllers may connect on ")
        self.program.wait_for(r"Viewers may join on ")
        self.viewer = None

    def controller(self):
        mark = self.program.mark()
        peer = Peer(self.control_port)
        self.program.wait_for(r"Controller connected from 127\.0\.0\.1:\d+\n", since=mark)
        return peer

    def close(self):
        if self.viewer:
            self.viewer.kill()
        super().close()


def region_of(shot, box):
    return list(shot.region(*box))


def test_control_alone_opens_at_once_and_a_late_viewer_sees_everything():
    with Xvfb(1940, 740) as x, ControlAlone(x) as s:
        peer = s.controller()
        peer.send("tipspeed 2000", "paint on", "path 400,300 550,300 550,400", "paint off", "state")
        answers = [peer.answer() for _ in range(5)]
        check(answers[:4] == ["ok"] * 4 and answers[4].startswith("ok joints"), f"the drawing: {answers}")

        mark = s.program.mark()
        s.viewer = Program(x, [binary("client/tintlimb-client"), "--port", str(s.port), "localhost"], cwd=s.cwd)
        s.program.wait_for(r"said hello\n", since=mark)
        viewer_wid = find_window(x, s.viewer.pid, "Tintlimb 3.0 Client")
        xdotool(x, "windowmove", viewer_wid, 980, 20)
        # The catch-up: the stroke painted before it came, then the arm.
        s.viewer.wait_for(r"Picture dots added: [1-9]")
        s.viewer.wait_for(r"Double test: ")
        deadline = time.monotonic() + 10
        while True:
            ours, theirs = screenshot(x, s.wid), screenshot(x, viewer_wid)
            same = bytes(ours.data[:550 * ours.width * 3]) == bytes(theirs.data[:550 * theirs.width * 3])
            if same or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        check(same, "the late viewer's canvas equals the server's")
        # The one viewer: a second is refused while it watches.
        second = Program(x, [binary("client/tintlimb-client"), "--port", str(s.port), "localhost"], cwd=s.cwd)
        second.wait_for(r"Refused by the server: ", timeout=15)
        second.kill()
        peer.close()


def test_release_lets_the_holder_go_and_the_brush_goes_up():
    with Xvfb() as x, ControlAlone(x) as s:
        first = screenshot(x, s.wid)
        check(region_of(first, RELEASE_BOX) == region_of(screenshot(x, s.wid), RELEASE_BOX), "a still window")
        idle_release = region_of(first, RELEASE_BOX)
        brush_up = region_of(first, PAINT_BOX)

        # Reading does not take the arm: no Release button for a watcher.
        watcher = s.controller()
        watcher.send("watch")
        check(watcher.answer() == "ok" and watcher.answer().startswith("state joints "), "the watcher streams")

        holder = s.controller()
        holder.send("paint on", "wait 600000")
        check(holder.answer() == "ok", "paint on")
        wait_until(lambda: region_of(screenshot(x, s.wid), RELEASE_BOX) != idle_release, "the Release button shows")
        wait_until(lambda: region_of(screenshot(x, s.wid), PAINT_BOX) != brush_up, "Paint shows the brush down")

        mark = s.program.mark()
        click(x, s.wid, *RELEASE)
        check(holder.answer() == "error interrupted: released by hand", "the running wait is ended")
        check(holder.answer() == "", "and the holder is closed")
        holder.close()
        s.program.wait_for(r"Controller from 127\.0\.0\.1:\d+ released by hand\n", since=mark)
        wait_until(lambda: region_of(screenshot(x, s.wid), RELEASE_BOX) == idle_release, "the button goes")
        wait_until(lambda: region_of(screenshot(x, s.wid), PAINT_BOX) == brush_up, "Paint shows the brush up")
        # The watcher saw the brush go up.
        deadline = time.monotonic() + 5
        while True:
            line = watcher.answer()
            if line.endswith("paint off") or time.monotonic() > deadline:
                break
        check(line.endswith("paint off"), f"the watcher's last state: {line!r}")

        # The next program takes the arm; its refusal of a move is noticed.
        check(white_count(screenshot(x, s.wid), *NOTICE) == 0, "no notice yet")
        third = s.controller()
        third.send("moveto 475 900")
        check(third.answer() == "error unreachable: 475 900", "a point out of reach")
        wait_until(lambda: white_count(screenshot(x, s.wid), *NOTICE) > 30, "the notice shows the error")
        wait_until(lambda: white_count(screenshot(x, s.wid), *NOTICE) == 0, "and goes after a few seconds", 10)
        third.close()
        watcher.close()


def test_hand_refusals_show_on_the_notice_line():
    import os
    import tempfile
    folder = tempfile.mkdtemp(prefix="tintlimb-scene-")
    scene = os.path.join(folder, "arm.scene")
    with open(scene, "w") as f:
        f.write("workspace 950 550\nobstacle 100 100 140 140\nobstacle 480 350 520 400\n")
    with Xvfb() as x, Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(free_port()),
                                  "--scene", scene], cwd=asset_dir(with_pictures=False)) as server:
        wid = find_window(x, server.pid, TITLE)
        server.wait_for(r"Viewers may join on ")
        check(white_count(screenshot(x, wid), *NOTICE) == 0, "no notice at first")
        mark = server.mark()
        for _ in range(3):  # the third turn of joint 1 would enter the box on line 3
            click(x, wid, 375, 630)
        server.wait_for(r"Blocked by obstacle 3\n", since=mark)
        wait_until(lambda: white_count(screenshot(x, wid), *NOTICE) > 30, "the blocked move is noticed")
        blocked = region_of(screenshot(x, wid), NOTICE)

        mark = server.mark()
        xdotool(x, "mousemove", "--window", wid, 500, 375, "keydown", "shift", "click", "1", "keyup", "shift")
        server.wait_for(r"No way to 500 375\n", since=mark)
        wait_until(lambda: region_of(screenshot(x, wid), NOTICE) != blocked and
                   white_count(screenshot(x, wid), *NOTICE) > 30, "the Shift press with no way is noticed")


def test_quiet_keeps_the_lines_about_people():
    with Xvfb() as x, ControlAlone(x, "--quiet") as s:
        peer = s.controller()
        peer.send("jointspeed 1000", "turn 1 30", "paint on", "moveto 400 200", "paint off", "bogus")
        answers = [peer.answer() for _ in range(6)]
        check(answers[:5] == ["ok"] * 5, f"the moves: {answers}")
        peer.close()
        s.program.wait_for(r"Controller from 127\.0\.0\.1:\d+ left\n")
        out = s.program.output()
        for noise in ("rotate ", "Sent ", "added in drawing", "Begin painting"):
            check(noise not in out, f"{noise!r} is dropped: {out!r}")
        check(not re.search(r"(-?[\d.e+-]+ ){4}[01] ", out), f"no state echo: {out!r}")
        check("Controller connected from 127.0.0.1:" in out, "the controller is named")


if __name__ == "__main__":
    run_cases([
        test_control_alone_opens_at_once_and_a_late_viewer_sees_everything,
        test_release_lets_the_holder_go_and_the_brush_goes_up,
        test_hand_refusals_show_on_the_notice_line,
        test_quiet_keeps_the_lines_about_people,
    ])
