"""Clearing the picture, with the real programs under Xvfb: a sharing server
with its web view, two desktop clients (one recording), a page in headless
Chromium; paint, the Clear button, paint, Ctrl+N, paint, a late joiner,
tintlimb-ctl clear, paint. After each clear every viewer shows the server's
canvas again; the client that joined late too, and the recording, replayed to
a new client, ends on the same canvas."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web"))

from chromium_page import Chromium  # noqa: E402
from harness import (Program, Xvfb, asset_dir, binary, check, click, find_window, free_port, run_cases,  # noqa: E402
                     screenshot, wait_listening, wait_until_quiet, xdotool)
from web_view_browser_test import J1_MINUS, J2_MINUS, J3_PLUS, LEFT, Server, client_stream, compare  # noqa: E402
from web_view_browser_test import stream_values  # noqa: E402

CLIENT_TITLE = "Tintlimb 3.0 Client"
CLEAR = (260, 570)
CANVAS_ROWS = 550  # rows 0-549: what viewers show; the server's controls lie below


class ControlledServer(Server):
    """The web test's server, with the control port as well."""

    def __init__(self, xvfb, cwd, port, web_port, control_port):
        self.xvfb = xvfb
        self.program = Program(xvfb, [binary("server/tintlimb-server"), "--share", "--port", str(port), "--web",
                                      str(web_port), "--control", "--control-port", str(control_port)], cwd=cwd)
        self.wid = find_window(xvfb, self.program.pid, "Tintlimb 3.0 Server")
        self.program.wait_for(r"Web view on http://\S+/\n")


class Viewer:
    """A tintlimb-client on the server's port, its window moved to row y."""

    def __init__(self, xvfb, cwd, port, y, *options):
        self.xvfb = xvfb
        self.program = Program(xvfb, [binary("client/tintlimb-client"), *options, "--port", str(port), "localhost"],
                               cwd=cwd)
        self.wid = find_window(xvfb, self.program.pid, CLIENT_TITLE)
        xdotool(xvfb, "windowmove", self.wid, 10, y)

    def stream(self):
        return stream_values(client_stream(self.program.output()))

    def canvas(self):
        wait_until_quiet(self.program.pid)
        return screenshot(self.xvfb, self.wid)

    def close(self):
        self.program.kill()


def canvas_rows(xvfb, pid, wid):
    wait_until_quiet(pid)
    shot = screenshot(xvfb, wid)
    return bytes(shot.data[:CANVAS_ROWS * shot.width * 3])


def wait_same_canvas(xvfb, server, viewers, what, timeout=20.0):
    """Every viewer's canvas rows become the server's (each has applied all
    that was sent by then); fails naming the first that does not."""
    deadline = time.monotonic() + timeout
    wanted = canvas_rows(xvfb, server.program.pid, server.wid)
    for name, viewer in viewers:
        while True:
            shown = canvas_rows(xvfb, viewer.program.pid, viewer.wid)
            if shown == wanted:
                break
            if time.monotonic() > deadline:
                differing = sum(1 for a, b in zip(shown, wanted) if a != b)
                raise AssertionError(f"{what}: {name}'s canvas differs from the server's in {differing} bytes")
            time.sleep(0.2)
    return wanted


def paint_stroke(server, offset):
    """Brush down, a few moves and a drag, brush up and one move more (the
    server draws a lowered brush larger than its viewers do)."""
    server.paint(True)
    for where in (J1_MINUS, J3_PLUS):
        server.move(where)
    server.drag([(560 + offset, 270), (570 + offset, 268), (580 + offset, 262), (590 + offset, 255)])
    server.paint(False)
    server.move(J2_MINUS)


def dots_since_clear(server):
    out = server.program.output()
    return out[out.rfind("Picture cleared\n"):].count("added in ") if "Picture cleared\n" in out else out.count(
        "added in ")


def page_caught_up(page, server, clears):
    """The page has every dot since the last clear and the latest pose, and has drawn them."""
    dots, messages = dots_since_clear(server), server.messages()
    page.call("Page.bringToFront")
    page.wait_until(f"tintlimbView.clears() === {clears} && tintlimbView.dots() === {dots} "
                    f"&& tintlimbView.messages() === {messages} && tintlimbView.status() === 'live' "
                    f"&& tintlimbView.drawn()")
    page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")


def clear_by_button(xvfb, server):
    server.click(CLEAR, r"Picture cleared\n")


def clear_by_key(xvfb, server):
    mark = server.program.mark()
    xdotool(xvfb, "windowactivate", "--sync", server.wid)
    xdotool(xvfb, "key", "--window", server.wid, "ctrl+n")
    server.program.wait_for(r"Picture cleared\n", since=mark)


def test_every_viewer_a_late_joiner_and_a_replay_agree_after_clears():
    with Xvfb(1000, 3000) as x, Chromium() as browser:
        # No pictures: the server's background and its viewers' are then the
        # same grey, and whole canvases can be compared byte for byte.
        cwd = asset_dir(with_pictures=False)
        port, web_port, replay_port, control_port = free_port(), free_port(), free_port(), free_port()
        record_path = os.path.join(cwd, "session.txt")
        server = ControlledServer(x, cwd, port, web_port, control_port)
        viewers = []
        try:
            page = browser.open(f"http://127.0.0.1:{web_port}/")
            page.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")
            for y, options in ((760, ("--record", record_path)), (1500, ())):
                mark = server.program.mark()
                viewers.append((f"client at row {y}", Viewer(x, cwd, port, y, *options)))
                server.program.wait_for(r"said hello\n", since=mark)
            recorder = viewers[0][1]

            paint_stroke(server, 0)
            before_clear = wait_same_canvas(x, server, viewers, "painted")
            check(dots_since_clear(server) >= 5, "the first stroke painted dots")
            clear_by_button(x, server)
            cleared = wait_same_canvas(x, server, viewers, "after the Clear button")
            check(cleared != before_clear, "the Clear button changed the server's canvas")
            page_caught_up(page, server, 1)
            compare(page, recorder, "the page after the Clear button")

            paint_stroke(server, 40)
            clear_by_key(x, server)
            wait_same_canvas(x, server, viewers, "after Ctrl+N")
            page_caught_up(page, server, 2)
            server.move(LEFT, sends=2)  # the arm moved after the clear, nothing painted
            paint_stroke(server, -60)
            wait_same_canvas(x, server, viewers, "painted after two clears")
            page_caught_up(page, server, 2)
            compare(page, recorder, "the page after paint, clear, paint")

            # A client that joins now sees only what was painted since the last clear.
            mark = server.program.mark()
            late = Viewer(x, cwd, port, 2240)
            viewers.append(("the late joiner", late))
            server.program.wait_for(r"said hello\n", since=mark)
            wait_same_canvas(x, server, [viewers[-1]], "late joiner")
            check(late.program.output().count("Picture cleared") == 0, "a late joiner's catch-up needs no clear")

            # The controller's clear reaches every one of them, the late joiner too.
            mark = server.program.mark()
            ctl = subprocess.run([binary("ctl/tintlimb-ctl"), "--port", str(control_port), "clear"],
                                 capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=20)
            check((ctl.returncode, ctl.stdout) == (0, "ok\n"), f"tintlimb-ctl clear: {ctl!r}")
            server.program.wait_for(r"Picture cleared\n", since=mark)
            wait_same_canvas(x, server, viewers, "after tintlimb-ctl clear")
            paint_stroke(server, 20)
            final = wait_same_canvas(x, server, viewers, "painted after the controller's clear")
            page_caught_up(page, server, 3)
            compare(page, recorder, "the page after the controller's clear")
            check(late.program.output().count("Picture cleared\n") == 1, "the late joiner cleared once")
            for name, viewer in viewers[:2]:
                check(viewer.program.output().count("Picture cleared\n") == 3, f"{name} cleared three times")
        finally:
            server.close()
            for _, viewer in viewers:
                viewer.close()

        # The recording holds both clears in their place; replayed, it ends on the same canvas.
        with open(record_path) as f:
            lines = f.read().splitlines()
        clears = [i for i, line in enumerate(lines) if re.fullmatch(r"\d+ #clear ", line)]
        check(len(clears) == 3, f"three clear lines in the recording, found {len(clears)}")
        check(0 < clears[0] < clears[1] < clears[2] < len(lines) - 1, "the clears lie between painted lines")
        with Program(x, [binary("replay/tintlimb-replay"), "--port", str(replay_port), "--speed", "4", record_path],
                     cwd=cwd) as replay:
            wait_listening(replay_port)
            played = Viewer(x, cwd, replay_port, 760)
            try:
                check(replay.wait_exit(60) == 0, f"replay: {replay.output()!r} {replay.errors()!r}")
                check(re.search(r"Replay finished: \d+ messages, \d+ dots, 3 clears\n", replay.output()),
                      replay.output())
                played.program.wait_for(r"Bytes received: 0\n")
                replayed = canvas_rows(x, played.program.pid, played.wid)
                check(replayed == final, "the replayed canvas differs from the server's")
                check(played.program.output().count("Picture cleared\n") == 3, "the replay cleared three times")
            finally:
                played.close()


if __name__ == "__main__":
    run_cases([test_every_viewer_a_late_joiner_and_a_replay_agree_after_clears])
