"""Obstacles from --scene on every canvas: the real tintlimb-server --share
--web --scene under Xvfb, a page open from the start, a desktop client that
joins after the painting and a viewer of stream version 2. The obstacles, the
dots over them and the arm over both must show identically on the server's
canvas, the client's and the page's (the page's arm lines within a pixel and
its picture within a small tolerance, as in the browser test; the obstacles
exact), and the version 2 viewer must get no obstacle token.
A faulty scene file stops the server before any window or network, with the
planner's FILE:LINE: reason and status 2."""

import os
import re
import shutil
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from chromium_page import Chromium  # noqa: E402
from harness import (ASSETS, Program, TcpClient, Xvfb, asset_dir, binary, check, click, find_window, free_port,  # noqa: E402
                     move, press, release, run_cases, screenshot, wait_until_quiet, xdotool)
from web_view_browser_test import arm_lines, client_stream, near_lines  # noqa: E402

WIDTH, HEIGHT = 950, 692
ABOVE_CONTROLS = 550  # the server's buttons start at row 555; the rows above are canvas alone
OUTLINE, FILL = (50, 50, 64), (90, 90, 110)
WHITE = (255, 255, 255)
BACKGROUND_TOLERANCE = 3  # per channel, for the browser's decoding of the picture, off the obstacles
SERVER_TITLE = "Tintlimb 3.0 Server"
CLIENT_TITLE = "Tintlimb 3.0 Client"
J1_MINUS, PAINT = (325, 630), (490, 580)
MESSAGE = r"(?<![\w.+-])(?:-?\d[\d.e+-]* ){4}[0-9] "

# Left of the arm, just below the drag's stroke (no link may enter one), over the top-left
# corner, and one so thin it has no inside.
SCENE = """# obstacles on the canvas, in window pixels
workspace 950 692
obstacle 300 150 380 200
start 10 10
obstacle 560 278 640 345
obstacle -30 -30 60 40
obstacle 700 100 701 400   # two pixels wide: edges only
"""
OBSTACLES = [(300, 150, 380, 200), (560, 278, 640, 345), (-30, -30, 60, 40), (700, 100, 701, 400)]


def stream_tokens(data):
    """(obstacle tokens in order, dot tokens, the last message's fields) of a
    new stream (a token not yet ended by its space waits)."""
    obstacles, dots, fields, last = [], set(), [], None
    for token in data.split(" ")[:-1]:
        if not fields and token.startswith("!"):
            obstacles.append(tuple(int(v) for v in token[1:].split(",")))
        elif not fields and token.startswith("@"):
            dots.add(tuple(int(v) for v in token[1:].split(",")))
        else:
            fields.append(token)
            if len(fields) == 5:
                last, fields = [float(f) for f in fields], []
    return obstacles, dots, last


def wait_caught_up(stream, painted, timeout=10.0):
    """Waits until the stream function's text holds every dot and a message."""
    deadline = time.monotonic() + timeout
    while True:
        data = stream()
        _, dots, pose = stream_tokens(data)
        if len(dots) == painted and pose is not None:
            return data
        check(time.monotonic() < deadline, f"{len(dots)} of {painted} dots arrived: {data[-120:]!r}")
        time.sleep(0.05)


def expected_pixel(x, y):
    """The colour of the topmost obstacle at (x, y), or None off every obstacle."""
    found = None
    for left, top, right, bottom in OBSTACLES:
        if left <= x <= right and top <= y <= bottom:
            found = FILL if left < x < right and top < y < bottom else OUTLINE
    return found


def check_obstacles_drawn(name, rgb, width, dots, lines):
    """Every pixel of every obstacle not under a dot, the arm or the base is
    the obstacle's colour, and the pixels just around it are not."""
    def covered(x, y):
        return (any(dx <= x < dx + 10 and dy <= y < dy + 10 for dx, dy in dots) or near_lines(x, y, lines, 8)
                or (450 <= x < 500 and 470 <= y < 500))

    seen = 0
    for left, top, right, bottom in OBSTACLES:
        for y in range(max(top - 1, 0), min(bottom + 2, ABOVE_CONTROLS)):
            for x in range(max(left - 1, 0), min(right + 2, WIDTH)):
                if covered(x, y):
                    continue
                i = 3 * (y * width + x)
                pixel, wanted = tuple(rgb[i:i + 3]), expected_pixel(x, y)
                if wanted is None:
                    check(pixel not in (OUTLINE, FILL), f"{name}: ({x}, {y}) beside an obstacle is {pixel}")
                else:
                    check(pixel == wanted, f"{name}: ({x}, {y}) is {pixel}, the obstacle's {wanted}")
                    seen += 1
    check(seen > 10000, f"{name}: only {seen} obstacle pixels checked")


def test_a_faulty_scene_stops_the_server_before_any_window():
    with Xvfb() as x:
        cwd = asset_dir(with_pictures=False)
        cases = [("workspace 950 692\nobstacle 1 1 20 20\nobstacle 30 40 10 50\n",
                  "3: empty or inverted obstacle: LEFT < RIGHT and TOP < BOTTOM are needed"),
                 ("obstacle 1 1 20 20\n", "1: no workspace: the first record must be 'workspace W H'")]
        for text, reason in cases:
            path = os.path.join(cwd, "bad.scene")
            with open(path, "w") as scene:
                scene.write(text)
            for share in (["--share", "--port", str(free_port())], []):  # the single-client mode waits for no one
                program = Program(x, [binary("server/tintlimb-server"), *share, "--scene", path], cwd=cwd)
                status = program.wait_exit()
                check(status == 2, f"exit status {status} for {text!r} {share}")
                check(program.errors() == f"{path}:{reason}\n", f"standard error {program.errors()!r}")
                check(program.output() == "", f"standard output {program.output()!r}")


def test_obstacles_show_alike_on_server_client_and_page():
    with Xvfb(1000, 1500) as x, Chromium() as browser:
        # The client's picture behind every canvas, the server's too: the
        # server's and client's windows are then comparable exactly.
        cwd = asset_dir(with_pictures=False)
        shutil.copy(os.path.join(ASSETS, "background2.png"), os.path.join(cwd, "background.png"))
        shutil.copy(os.path.join(ASSETS, "background2.png"), os.path.join(cwd, "background2.png"))
        with open(os.path.join(cwd, "canvas.scene"), "w") as scene:
            scene.write(SCENE)
        port, web_port = free_port(), free_port()
        server = Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(port), "--web",
                             str(web_port), "--scene", "canvas.scene"], cwd=cwd)
        client = None
        old = None
        try:
            server_wid = find_window(x, server.pid, SERVER_TITLE)
            server.wait_for(r"Web view on http://\S+/\n")
            page = browser.open(f"http://127.0.0.1:{web_port}/")
            page.wait_until("typeof tintlimbView === 'object' && tintlimbView.obstacles() === 4")

            # Dots along the second obstacle's top edge, then the arm left beside the first.
            mark = server.mark()
            click(x, server_wid, *PAINT)
            server.wait_for(r"Begin painting\n", since=mark)
            for i, (px, py) in enumerate([(575, 270), (590, 262), (605, 255), (620, 250)]):
                mark = server.mark()
                (move if i else press)(x, server_wid, px, py)
                server.wait_for(rf"pos : {px - 475} {470 - py}\n(.|\n)*Sent", since=mark)
            release(x, server_wid, 620, 250)
            mark = server.mark()
            click(x, server_wid, *PAINT)
            server.wait_for(r"End painting\n", since=mark)
            mark = server.mark()
            click(x, server_wid, *J1_MINUS)
            server.wait_for(MESSAGE + r"(.|\n)*Sent -?\d+ bytes\n", since=mark)
            messages = len(re.findall(MESSAGE, server.output()))
            painted = server.output().count("added in ")
            check(painted >= 3, f"the stroke painted {painted} dots")

            # A viewer of version 2 and a client (version 3) join late.
            mark = server.mark()  # before either hello can be heard
            old = TcpClient(socket.create_connection(("127.0.0.1", port)))
            old.sock.sendall(b"tintlimb hello 2\n")
            client = Program(x, [binary("client/tintlimb-client"), "--port", str(port), "localhost"], cwd=cwd)
            client_wid = find_window(x, client.pid, CLIENT_TITLE)
            xdotool(x, "windowmove", client_wid, 10, 760)
            server.wait_for(r"said hello\n(.|\n)*said hello\n", since=mark, timeout=30)
            client.wait_for(r"Obstacles: 4\n")
            received = wait_caught_up(lambda: client_stream(client.output()), painted)
            obstacles, dots, pose = stream_tokens(received)
            check(obstacles == OBSTACLES, f"the client was sent the obstacles {obstacles}")
            check(received.rindex("!") < received.index("@"), "the obstacles come before the dots")
            old_data = wait_caught_up(lambda: old.data().decode("latin-1"), painted)
            old_obstacles, old_dots, _ = stream_tokens(old_data)
            check(not old_obstacles and "!" not in old_data, f"the version 2 viewer got obstacles: {old_data[:80]!r}")
            check(old_dots == dots, "the version 2 viewer got the same dots")

            page.call("Page.bringToFront")
            page.wait_until(f"tintlimbView.dots() === {painted} && tintlimbView.messages() === {messages} "
                            f"&& tintlimbView.obstacles() === 4 && tintlimbView.drawn() && tintlimbView.pictureShown()")
            page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
            width, height, page_rgb = page.canvas_rgb()
            check((width, height) == (WIDTH, HEIGHT), f"the page's canvas is {width} x {height}")
            wait_until_quiet(server.pid)
            wait_until_quiet(client.pid)
            server_shot, client_shot = screenshot(x, server_wid), screenshot(x, client_wid)
            lines = arm_lines(pose)

            check_obstacles_drawn("server", server_shot.data, server_shot.width, dots, lines)
            check_obstacles_drawn("client", client_shot.data, client_shot.width, dots, lines)
            check_obstacles_drawn("page", page_rgb, width, dots, lines)
            for y in range(ABOVE_CONTROLS):
                row = slice(3 * y * WIDTH, 3 * (y + 1) * WIDTH)
                check(server_shot.data[row] == client_shot.data[row], f"row {y}: the server's and client's differ")
                if page_rgb[row] != client_shot.data[row]:
                    for px in range(WIDTH):
                        i = 3 * (y * WIDTH + px)
                        ours, theirs = tuple(page_rgb[i:i + 3]), tuple(client_shot.data[i:i + 3])
                        picture = WHITE not in (ours, theirs) and expected_pixel(px, y) is None and max(
                            abs(a - b) for a, b in zip(ours, theirs)) <= BACKGROUND_TOLERANCE
                        check(ours == theirs or picture or near_lines(px, y, lines),
                              f"({px}, {y}): the page shows {ours}, the client {theirs}")
            check(not page.errors(), f"the page logged {page.errors()}")
        finally:
            for closing in (old, client, server):
                if closing:
                    closing.close() if closing is old else closing.kill()


if __name__ == "__main__":
    run_cases([test_a_faulty_scene_stops_the_server_before_any_window,
               test_obstacles_show_alike_on_server_client_and_page])
