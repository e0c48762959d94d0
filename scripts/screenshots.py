#!/usr/bin/env python3
"""Takes the README's pictures of the real programs under Xvfb:
    screenshots.py [OUTDIR]   (default docs/; the programs come from build/)
server.png    the server painting a curve,
client.png    the client mirroring it,
web.png       the same session in a browser (headless Chromium, the server's --web),
painter.png   the standalone painter with a painted curve,
planner.png   the planner with three obstacles and a route,
control.png   the server having painted examples/square.txt for a controller,
reach_around.png  the server with a scene's obstacles, its arm having reached
              around one with goto (Paint on: the tip's way is painted),
status.png    the server's status lines with two clients and a page watching
              and a controller holding the arm."""

import base64
import math
import os
import re
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("TINTLIMB_BIN", os.path.join(ROOT, "build"))
os.environ.setdefault("TINTLIMB_ASSETS", os.path.join(ROOT, "assets"))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

from chromium_page import Chromium  # noqa: E402
from harness import (free_port, Program, Xvfb, asset_dir, binary, click, close_window, find_window, move, press,  # noqa: E402
                     release, xdotool)


def save(xvfb, wid, path):
    subprocess.run(["import", "-window", wid, "-depth", "8", f"png:{path}"], env=xvfb.env, check=True)
    print("wrote", path, flush=True)


def curve():
    """A wave across the canvas, within the arms' reach, in window pixels."""
    return [(300 + 8 * t, int(250 + 60 * math.sin(t / 6))) for t in range(46)]


def drag(xvfb, program, wid, points, done_line):
    """Presses on the first point and drags through the rest, waiting for each
    move's last console line before the next motion (FLTK merges queued ones)."""
    mark = program.mark()
    press(xvfb, wid, *points[0])
    program.wait_for(done_line, since=mark)
    for point in points[1:]:
        mark = program.mark()
        move(xvfb, wid, *point)
        program.wait_for(done_line, since=mark)
    release(xvfb, wid, *points[-1])


def save_page(page, path):
    """The page's status line and canvas, as the browser shows them."""
    right, bottom = page.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect(); "
                                  "return [Math.ceil(r.right) + 8, Math.ceil(r.bottom) + 8]; })()")
    shot = page.call("Page.captureScreenshot", format="png",
                     clip={"x": 0, "y": 0, "width": right, "height": bottom, "scale": 1})
    with open(path, "wb") as picture:
        picture.write(base64.b64decode(shot["data"]))
    print("wrote", path, flush=True)


def server_client_and_page(xvfb, out):
    """One painting session on the sharing server, watched by the client and
    by a page of the web view."""
    port, web_port = free_port(), free_port()
    cwd = asset_dir()
    with Chromium() as browser, \
            Program(xvfb, [os.path.abspath(binary("server/tintlimb-server")), "--share", "--port", str(port),
                           "--web", str(web_port)], cwd=cwd) as server:
        server_wid = find_window(xvfb, server.pid, "Tintlimb 3.0 Server")
        server.wait_for(r"Web view on ")
        page = browser.open(f"http://127.0.0.1:{web_port}/")
        page.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")
        mark = server.mark()
        with Program(xvfb, [os.path.abspath(binary("client/tintlimb-client")), "--port", str(port), "localhost"],
                     cwd=cwd) as client:
            server.wait_for(r"said hello\n", since=mark)
            client_wid = find_window(xvfb, client.pid, "Tintlimb 3.0 Client")
            xdotool(xvfb, "windowmove", client_wid, 980, 20)
            mark = server.mark()
            click(xvfb, server_wid, 490, 580)  # Paint
            server.wait_for(r"Begin painting\n", since=mark)
            drag(xvfb, server, server_wid, curve(), r"added in moving\n(.|\n)*Sent \d+ bytes\n")
            mark = server.mark()
            click(xvfb, server_wid, 490, 580)
            server.wait_for(r"End painting\n", since=mark)
            count = len(re.findall(r"(?<![\w.+-])(?:-?\d[\d.e+-]* ){4}[0-9] ", server.output()))
            deadline = time.monotonic() + 10
            while client.output().count("Double test:") < count and time.monotonic() < deadline:
                time.sleep(0.05)
            page.call("Page.bringToFront")
            page.wait_until(f"tintlimbView.messages() === {count} && tintlimbView.drawn() "
                            "&& tintlimbView.pictureShown()")
            time.sleep(0.3)
            save(xvfb, server_wid, os.path.join(out, "server.png"))
            save(xvfb, client_wid, os.path.join(out, "client.png"))
            save_page(page, os.path.join(out, "web.png"))
            close_window(xvfb, client_wid)
            client.wait_exit(10)
        close_window(xvfb, server_wid)
        server.wait_exit(10)


def painter(xvfb, out):
    with Program(xvfb, [os.path.abspath(binary("solo/tintlimb"))]) as program:
        wid = find_window(xvfb, program.pid, "Tintlimb")
        mark = program.mark()
        click(xvfb, wid, 475, 625)  # Paint
        program.wait_for(r"\S", since=mark)
        drag(xvfb, program, wid, curve(), r"\n")
        time.sleep(0.5)
        save(xvfb, wid, os.path.join(out, "painter.png"))
        close_window(xvfb, wid)
        program.wait_exit(10)


def planner(xvfb, out):
    with Program(xvfb, [os.path.abspath(binary("planner/pathplanner"))]) as program:
        wid = find_window(xvfb, program.pid, "Quillmere P5")
        for x, y in [(150, 150), (350, 300), (200, 400), (30, 30)]:
            click(xvfb, wid, x, y)
            time.sleep(0.3)
        mark = program.mark()
        click(xvfb, wid, 470, 470)
        program.wait_for(r"dist [0-9.]+ from -?\d+ -?\d+\n", since=mark)
        time.sleep(0.5)
        save(xvfb, wid, os.path.join(out, "planner.png"))


def controlled(xvfb, out):
    """The server with the control port, painting the example square for a
    controller that is still connected (the window names it)."""
    with open(os.path.join(ROOT, "examples", "square.txt")) as script:
        lines = [line.strip() for line in script]
    commands = [line for line in lines if line and not line.startswith("#")]
    # The picture shows the brush where the painting ends: up to the script's
    # last "paint off", without its closing "home".
    commands = commands[:len(commands) - commands[::-1].index("paint off")]
    picture_by_controller(xvfb, os.path.join(out, "control.png"), commands, r"ok", [])


def picture_by_controller(xvfb, path, commands, answered, options):
    """Starts a sharing server with the control port (and options), sends the
    commands in one go, checks that each answer matches answered, and saves
    the window's picture to path."""
    port, control_port = free_port(), free_port()
    with Program(xvfb, [os.path.abspath(binary("server/tintlimb-server")), "--share", "--port", str(port),
                        *options, "--control", "--control-port", str(control_port)], cwd=asset_dir()) as server:
        wid = find_window(xvfb, server.pid, "Tintlimb 3.0 Server")
        server.wait_for(r"Controllers may connect on ")
        with socket.create_connection(("127.0.0.1", control_port), timeout=60) as controller:
            controller.sendall("".join(line + "\n" for line in commands).encode("ascii"))
            answers = controller.makefile("r", encoding="ascii", newline="\n")
            for command in commands:
                answer = answers.readline().rstrip("\n")
                if not re.fullmatch(answered, answer):
                    raise RuntimeError(f"{command!r} was answered {answer!r}")
            time.sleep(0.5)
            save(xvfb, wid, path)
        close_window(xvfb, wid)
        server.wait_exit(10)


def viewers_status(xvfb, out):
    """The server watched by two clients and a page of the web view (a
    WebSocket viewer of its own, as a browser's), a controller having painted
    the example square and still connected: both status lines show."""
    import websocket  # Debian package python3-websocket
    with open(os.path.join(ROOT, "examples", "square.txt")) as script:
        lines = [line.strip() for line in script]
    commands = [line for line in lines if line and not line.startswith("#")]
    port, web_port, control_port = free_port(), free_port(), free_port()
    cwd = asset_dir()
    with Program(xvfb, [os.path.abspath(binary("server/tintlimb-server")), "--share", "--port", str(port),
                        "--web", str(web_port), "--control", "--control-port", str(control_port)],
                 cwd=cwd) as server:
        wid = find_window(xvfb, server.pid, "Tintlimb 3.0 Server")
        server.wait_for(r"Controllers may connect on ")
        clients = []
        for place in ((980, 20), (1000, 40)):
            mark = server.mark()
            client = Program(xvfb, [os.path.abspath(binary("client/tintlimb-client")), "--port", str(port),
                                    "localhost"], cwd=cwd)
            server.wait_for(r"said hello\n", since=mark)
            xdotool(xvfb, "windowmove", find_window(xvfb, client.pid, "Tintlimb 3.0 Client"), *place)
            clients.append(client)
        page = websocket.create_connection(f"ws://127.0.0.1:{web_port}/live", timeout=10)
        with socket.create_connection(("127.0.0.1", control_port), timeout=60) as controller:
            controller.sendall("".join(line + "\n" for line in commands).encode("ascii"))
            answers = controller.makefile("r", encoding="ascii", newline="\n")
            for command in commands:
                answer = answers.readline().rstrip("\n")
                if answer != "ok":
                    raise RuntimeError(f"{command!r} was answered {answer!r}")
            time.sleep(0.5)
            save(xvfb, wid, os.path.join(out, "status.png"))
        page.close()
        for client in clients:
            client.kill()
        close_window(xvfb, wid)
        server.wait_exit(10)


REACH_GOAL = (600, 250)


def reach_around(xvfb, out):
    """The server with examples/wall.scene after `goto` to the far side of
    the wall, painting as it goes."""
    scene = os.path.join(ROOT, "examples", "wall.scene")
    commands = ["paint on", "jointspeed 180", "goto %d %d" % REACH_GOAL, "paint off"]
    picture_by_controller(xvfb, os.path.join(out, "reach_around.png"), commands, r"ok( \S+)?", ["--scene", scene])


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs"))
    os.makedirs(out, exist_ok=True)
    with Xvfb(width=1940, height=740) as xvfb:
        server_client_and_page(xvfb, out)
        painter(xvfb, out)
        planner(xvfb, out)
        controlled(xvfb, out)
        reach_around(xvfb, out)
        viewers_status(xvfb, out)


if __name__ == "__main__":
    main()
