"""The web view in headless Chromium against the desktop client, both watching
the real tintlimb-server --share --web under Xvfb: a session painted with
clicks and drags on the server's window; the page's canvas must equal the
client's window (every dot and the base exact, the background picture within
a small tolerance, the arm's lines within a pixel), for a page open from the
start, a page opened late, and a page left open while the server goes away and
a new one, painted differently, comes up on the same ports."""

import math
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from chromium_page import Chromium  # noqa: E402
from harness import (free_port, Program, WindowDriver, Xvfb, asset_dir, binary, check, find_window, move, press,  # noqa: E402
                     read_stream, release, run_cases, screenshot, wait_until_quiet, xdotool)

WIDTH, HEIGHT = 950, 692
WHITE = (255, 255, 255)
BACKGROUND_TOLERANCE = 3  # per channel, for the browser's decoding of the picture
SERVER_TITLE = "Tintlimb 3.0 Server"
CLIENT_TITLE = "Tintlimb 3.0 Client"
J1_MINUS, J1_PLUS = (325, 630), (375, 630)
J2_MINUS, J3_PLUS = (325, 600), (375, 570)
LEFT, DOWN = (590, 600), (615, 630)
PAINT = (490, 580)
# One message as the server echoes it: four angles and the painting field.
MESSAGE = r"(?<![\w.+-])(?:-?\d[\d.e+-]* ){4}[0-9] "


def stream_values(data):
    """The new stream as a viewer reads it: (the dots since the last clear, each once; the last
    message's fields as numbers, None before any; the number of messages)."""
    dots, last, count = read_stream(data)
    return set(dots), None if last is None else [float(f) for f in last.split()], count


def client_stream(output):
    """The bytes the client received, from its console: each receive prints
    "Bytes received: N", then the N bytes (printable ones as they are)."""
    data, at = [], 0
    for found in re.finditer(r"Bytes received: (\d+)\n", output):
        if found.start() < at:
            continue
        size = int(found.group(1))
        if size == 0:  # the server's end
            continue
        piece = output[found.end():found.end() + size]
        check(len(piece) == size and output[found.end() + size:found.end() + size + 1] == "\n",
              f"a receive of {size} bytes echoed as {output[found.end():found.end() + size + 1]!r}")
        data.append(piece)
        at = found.end() + size
    return "".join(data)


class Server(WindowDriver):
    """tintlimb-server --share with the web view, on given ports."""

    def __init__(self, xvfb, cwd, port, web_port):
        super().__init__(xvfb)
        self.program = Program(xvfb, [binary("server/tintlimb-server"), "--share", "--port", str(port),
                                      "--web", str(web_port)], cwd=cwd)
        self.wid = find_window(xvfb, self.program.pid, SERVER_TITLE)
        self.program.wait_for(r"Web view on http://\S+/\n")

    def move(self, where, sends=1):
        """A move control; waits until its messages have been echoed and sent."""
        self.click(where, r"(?:%s(.|\n)*){%d}Sent -?\d+ bytes\n" % (MESSAGE, sends))

    def paint(self, on):
        self.click(PAINT, r"Begin painting\n" if on else r"End painting\n")

    def drag(self, points):
        """Presses at the first point and moves through the others, each time
        waiting for the move's output (FLTK merges motions that queue up)."""
        for i, (px, py) in enumerate(points):
            mark = self.program.mark()
            (move if i else press)(self.xvfb, self.wid, px, py)
            self.program.wait_for(rf"pos : {px - 475} {470 - py}\n(.|\n)*Sent", since=mark)
        release(self.xvfb, self.wid, *points[-1])

    def messages(self):
        return len(re.findall(MESSAGE, self.program.output()))

    def dots(self):
        return self.program.output().count("added in ")


class Client:
    """tintlimb-client --reconnect on the server's port, its window below the
    server's; it stays across a restart of the server."""

    def __init__(self, xvfb, cwd, port, server):
        mark = server.program.mark()
        self.xvfb = xvfb
        self.program = Program(xvfb, [binary("client/tintlimb-client"), "--reconnect", "--port", str(port),
                                      "localhost"], cwd=cwd)
        self.wid = find_window(xvfb, self.program.pid, CLIENT_TITLE)
        xdotool(xvfb, "windowmove", self.wid, 10, 760)
        server.program.wait_for(r"said hello\n", since=mark)
        self.since = 0  # where the current connection's output begins

    def reconnected(self, server):
        """Marks a new connection: waits until the new server has its hello."""
        server.program.wait_for(r"said hello\n")
        self.since = self.program.mark()

    def stream(self):
        return stream_values(client_stream(self.program.output()[self.since:]))

    def canvas(self):
        wait_until_quiet(self.program.pid)
        return screenshot(self.xvfb, self.wid)

    def close(self):
        self.program.kill()


def arm_lines(pose):
    """The window ends of the three links, computed as the arm computes them."""
    pi = 3.14159265
    lengths = [0, 150, 100, 75]
    angles = [pose[1], pose[2], pose[3], 0]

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


START_POSE = [0, 90, 0, 0, 0]
# The client's own status line ("connected", ...), drawn over its picture below
# the rows that mirror the server; the page shows its status outside its canvas.
CLIENT_STATUS_BOX = (20, 640, 620, 670)  # x0, y0, x1, y1, ends excluded


def compare(page, client, what):
    width, height, rgb = page.canvas_rgb()
    check((width, height) == (WIDTH, HEIGHT), f"{what}: the page's canvas is {width} x {height}")
    desktop = client.canvas()
    check((desktop.width, desktop.height) == (WIDTH, HEIGHT), f"{what}: the window is {desktop.width} x {desktop.height}")
    dots, pose, _ = client.stream()
    lines = arm_lines(pose or START_POSE)
    wrong, shaded, near = [], 0, 0
    for i in range(0, len(rgb), 3):
        ours, theirs = tuple(rgb[i:i + 3]), tuple(desktop.data[i:i + 3])
        if ours == theirs:
            continue
        x, y = (i // 3) % WIDTH, (i // 3) // WIDTH
        x0, y0, x1, y1 = CLIENT_STATUS_BOX
        if x0 <= x < x1 and y0 <= y < y1:
            continue
        if WHITE not in (ours, theirs) and max(abs(a - b) for a, b in zip(ours, theirs)) <= BACKGROUND_TOLERANCE:
            shaded += 1
        elif near_lines(x, y, lines):
            near += 1
        else:
            wrong.append((x, y, ours, theirs))
    print(f"  {what}: {len(dots)} dots; {shaded} background pixels within {BACKGROUND_TOLERANCE}, "
          f"{near} pixels differ next to the arm's lines, {len(wrong)} wrong", flush=True)
    check(not wrong, f"{what}: {len(wrong)} pixels differ, e.g. (x, y, page, window) {wrong[:6]}")


def settled(server, client, pages):
    """Waits until the server has queued nothing new for 0.3 s and the client
    and every page have taken in all of it (each page: [page, the number of
    messages it should have applied, None for all the server sent]), then
    until each page has drawn it (in front: a browser draws no animation
    frame for a tab in the background)."""
    deadline = time.monotonic() + 20
    while True:
        sent, dots = server.messages(), server.dots()
        client_dots, _, received = client.stream()
        if received == sent and len(client_dots) == dots:
            time.sleep(0.3)
            if (server.messages(), server.dots()) == (sent, dots):
                break
        check(time.monotonic() < deadline,
              f"the client has {received} messages and {len(client_dots)} dots; the server sent {sent} and {dots}")
        time.sleep(0.05)
    check(dots == len(client.stream()[0]), "every dot the server painted reached the client")
    for page, expected in pages:
        expected = sent if expected is None else expected
        page.call("Page.bringToFront")
        try:
            page.wait_until(f"typeof tintlimbView === 'object' && tintlimbView.dots() === {dots} "
                            f"&& tintlimbView.messages() === {expected} && tintlimbView.status() === 'live' "
                            f"&& tintlimbView.drawn() && tintlimbView.pictureShown()")
        except AssertionError:
            state = page.evaluate("[tintlimbView.dots(), tintlimbView.messages(), tintlimbView.status(), "
                                  "tintlimbView.drawn(), tintlimbView.pictureShown()]")
            raise AssertionError(f"the page shows [dots, messages, status, drawn, picture] {state}; "
                                 f"the server painted {dots} dots in {sent} messages; page log {page.errors()}")
        page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    return sent, dots


def page_errors(page, allow_unreachable=False):
    errors = page.errors()
    if allow_unreachable:  # the browser's own note of each refused reconnection
        errors = [e for e in errors if not (e[0] == "network" and "/live" in e[1])]
    return errors


def first_session(server):
    """Moves with the buttons, paints with the buttons and a drag, then moves
    with the brush up: dots from both kinds of move, fractional angles."""
    for where in (J1_MINUS, J2_MINUS, J3_PLUS):
        server.move(where)
    server.paint(True)
    server.drag([(575, 270), (585, 270), (595, 265), (605, 260), (612, 252), (618, 243)])
    for where in (J1_MINUS, J1_MINUS, J2_MINUS):
        server.move(where)
    server.move(DOWN, sends=2)
    server.move(LEFT, sends=2)
    server.paint(False)
    server.move(J2_MINUS)
    server.drag([(500, 250), (520, 240)])


def second_session(server):
    """Something else altogether: a stroke on the left, the arm left elsewhere."""
    server.paint(True)
    for where in (J3_PLUS, J3_PLUS, J3_PLUS):
        server.move(where)
    server.drag([(380, 200), (390, 206), (400, 213), (410, 221), (420, 230)])
    server.paint(False)
    server.move(J1_PLUS)


def test_live_late_and_reconnecting_pages_equal_the_client_canvas():
    with Xvfb(1000, 1500) as x, Chromium() as browser:
        cwd = asset_dir()  # background2.png: the picture behind the client and the page
        port, web_port = free_port(), free_port()
        url = f"http://127.0.0.1:{web_port}/"
        server = Server(x, cwd, port, web_port)
        client = None
        try:
            live = browser.open(url)
            live.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")
            client = Client(x, cwd, port, server)
            settled(server, client, [(live, 0)])
            compare(live, client, "before any move")

            first_session(server)
            _, dots = settled(server, client, [(live, None)])
            check(dots >= 10, f"the session painted {dots} dots")
            compare(live, client, "page open during the session")

            late = browser.open(url)
            settled(server, client, [(late, 1), (live, None)])  # the catch-up: the dots and the pose
            compare(late, client, "page opened late")
            check(not page_errors(late), f"the late page logged {page_errors(late)}")

            server.close()
            live.wait_until("tintlimbView.status() === 'reconnecting'")
            client.program.wait_for(r"Reconnecting to ")
            time.sleep(1.0)  # a few refused attempts while nothing listens
            server = Server(x, cwd, port, web_port)
            client.reconnected(server)
            # Both pages back before the new session moves: one whose next
            # attempt falls after the moves would rightly see only the
            # catch-up, not every message.
            for page in (live, late):
                page.wait_until("tintlimbView.status() === 'live'", timeout=30)
            second_session(server)
            _, again = settled(server, client, [(live, None), (late, None)])
            check(0 < again < dots, f"the new server painted {again} dots, the old one {dots}")
            compare(live, client, "page left open across a restart")
            compare(late, client, "the late page, also left open")
            for page in (live, late):
                check(not page_errors(page, allow_unreachable=True), f"a page logged {page_errors(page, True)}")
        finally:
            server.close()
            if client:
                client.close()


if __name__ == "__main__":
    run_cases([test_live_late_and_reconnecting_pages_equal_the_client_canvas])
