"""The web view in headless Chromium against the client's canvas: a fixture
with the client's canvas window and the web view shows painted strokes; the
page's canvas must equal the window's (every dot and the base exact, the
background picture within a small tolerance, the arm's lines within a pixel),
for a page open from the start, a page opened late, and a page left open
while the server goes away and another comes up on the same port."""

import math
import os
import re
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from chromium_page import Chromium  # noqa: E402
from harness import Program, Xvfb, asset_dir, binary, check, run_cases, screenshot, wait_until_quiet  # noqa: E402

WIDTH, HEIGHT = 950, 692
WHITE = (255, 255, 255)
BACKGROUND_TOLERANCE = 3  # per channel, for the browser's decoding of the picture


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Fixture:
    """The client's canvas window with the web view on port."""

    def __init__(self, xvfb, cwd, port):
        self.program = Program(xvfb, [binary("tests/web/web_fixture"), str(port)], cwd=cwd,
                               stdin=__import__("subprocess").PIPE)
        self.program.wait_for(r"Web view on http://127\.0\.0\.1:\d+/")
        from harness import find_window
        self.wid = find_window(xvfb, self.program.pid, "Tintlimb 3.0 Client")
        self.applied = 0
        self.dots = 0
        self.pose = (90.0, 0.0, 0.0)

    def play(self, states):
        for j1, j2, j3, paint in states:
            self.program.process.stdin.write(f"{j1!r} {j2!r} {j3!r} {paint}\n".encode())
        self.program.process.stdin.flush()
        self.applied += len(states)
        found = self.program.wait_for(rf"applied {self.applied} (\d+)\n")
        self.dots = int(found.group(1))
        self.pose = states[-1][:3]

    def canvas(self):
        wait_until_quiet(self.program.pid)
        return screenshot(self.program.xvfb, self.wid)

    def close(self):
        self.program.kill()


def stroke(seed, count):
    """A painted stroke of fractional angles, so that tips fall anywhere in a pixel."""
    states = []
    for i in range(count):
        t = i / count
        states.append((60 + 70 * t + 0.013 * seed, -40 + 55 * math.sin(3 * t + seed), 30 * math.cos(5 * t) - 10, 1))
    return states


def arm_lines(pose):
    """The window ends of the three links, computed as the arm computes them."""
    pi = 3.14159265
    lengths = [0, 150, 100, 75]
    angles = [pose[0], pose[1], pose[2], 0]

    def transform(theta, a):
        r = theta * pi / 180
        c, s = math.cos(r), math.sin(r)
        return [[c, -s, 0, a], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]

    def multiply(left, right):
        product = [[0.0] * len(right[0]) for _ in left]
        for i in range(len(left)):
            for j in range(len(right[0])):
                for k in range(len(right)):
                    product[i][j] = right[k][j] * left[i][k] + product[i][j]
        return product

    t = transform(angles[0], lengths[0])
    points = [multiply(t, [[0], [0], [0], [1]])]
    for k in range(1, 4):
        t = multiply(t, transform(angles[k], lengths[k]))
        points.append(multiply(t, [[0], [0], [0], [1]]))
    window = [(math.trunc(p[0][0]) + 475, 470 - math.trunc(p[1][0])) for p in points]
    return list(zip(window, window[1:]))


def near_lines(x, y, lines, reach=1.5):
    for (x1, y1), (x2, y2) in lines:
        dx, dy = x2 - x1, y2 - y1
        length2 = dx * dx + dy * dy
        t = 0 if length2 == 0 else max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        if math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= reach:
            return True
    return False


def compare(page, fixture, what):
    width, height, rgb = page.canvas_rgb()
    check((width, height) == (WIDTH, HEIGHT), f"{what}: the page's canvas is {width} x {height}")
    desktop = fixture.canvas()
    check((desktop.width, desktop.height) == (WIDTH, HEIGHT), f"{what}: the window is {desktop.width} x {desktop.height}")
    lines = arm_lines(fixture.pose)
    wrong, shaded, near = [], 0, 0
    for i in range(0, len(rgb), 3):
        ours, theirs = tuple(rgb[i:i + 3]), tuple(desktop.data[i:i + 3])
        if ours == theirs:
            continue
        x, y = (i // 3) % WIDTH, (i // 3) // WIDTH
        if near_lines(x, y, lines):
            near += 1
        elif WHITE not in (ours, theirs) and max(abs(a - b) for a, b in zip(ours, theirs)) <= BACKGROUND_TOLERANCE:
            shaded += 1
        else:
            wrong.append((x, y, ours, theirs))
    print(f"  {what}: {fixture.dots} dots; {shaded} background pixels within {BACKGROUND_TOLERANCE}, "
          f"{near} pixels differ next to the arm's lines, {len(wrong)} wrong", flush=True)
    check(not wrong, f"{what}: {len(wrong)} pixels differ, e.g. (x, y, page, window) {wrong[:6]}")


def settled(page, fixture):
    """Waits until the page has taken in everything the fixture published and drawn it
    (in front: a browser draws no animation frame for a tab in the background)."""
    page.call("Page.bringToFront")
    try:
        page.wait_until(f"typeof tintlimbView === 'object' && tintlimbView.dots() === {fixture.dots} && tintlimbView.status() === 'live' "
                        f"&& tintlimbView.drawn() && tintlimbView.pictureShown()")
    except AssertionError:
        state = page.evaluate("[tintlimbView.dots(), tintlimbView.messages(), tintlimbView.status(), "
                              "tintlimbView.drawn(), tintlimbView.pictureShown()]")
        raise AssertionError(f"the page shows [dots, messages, status, drawn, picture] {state}, "
                             f"the window {fixture.dots} dots; page log {page.errors()}")
    page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")


def page_errors(page, allow_unreachable=False):
    errors = page.errors()
    if allow_unreachable:  # the browser's own note of each refused reconnection
        errors = [e for e in errors if not (e[0] == "network" and "/live" in e[1])]
    return errors


def test_live_late_and_reconnecting_pages_equal_the_client_canvas():
    with Xvfb() as x, Chromium() as browser:
        cwd = asset_dir()
        port = free_port()
        url = f"http://127.0.0.1:{port}/"
        fixture = Fixture(x, cwd, port)
        try:
            live = browser.open(url)
            live.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")
            compare(live, fixture, "before any move")

            fixture.play(stroke(0, 120))
            settled(live, fixture)
            compare(live, fixture, "page open during the strokes")

            late = browser.open(url)
            settled(late, fixture)
            compare(late, fixture, "page opened late")
            check(not page_errors(late), f"the late page logged {page_errors(late)}")

            fixture.close()
            live.wait_until("tintlimbView.status() === 'reconnecting'")
            time.sleep(1.0)  # a few refused attempts while nothing listens
            fixture = Fixture(x, cwd, port)
            fixture.play(stroke(1, 40))
            settled(live, fixture)
            compare(live, fixture, "page left open across a restart")
            check(not page_errors(live, allow_unreachable=True), f"the page logged {page_errors(live, True)}")
        finally:
            fixture.close()


if __name__ == "__main__":
    run_cases([test_live_late_and_reconnecting_pages_equal_the_client_canvas])
