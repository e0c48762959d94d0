"""The web view's page in windows of several sizes, in headless Chromium
against the real tintlimb-server --share --web --control: in a window with
room for it the canvas is shown at its own 950 x 692 pixels, one to one; in a
small one it shrinks, keeping its shape, and nothing scrolls. At every size
the picture is drawn in the screen's own pixels (also at two pixels to the
CSS pixel): the arm's links are solid lines, the dots and the obstacles where
they belong. The status names the viewers and the controller."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))

import tintlimb  # noqa: E402
from chromium_page import Chromium  # noqa: E402
from harness import (Program, Xvfb, asset_dir, binary, check, find_window, free_port, run_cases,  # noqa: E402
                     wait_listening)
from web_view_browser_test import arm_lines  # noqa: E402

WIDTH, HEIGHT = 950, 692
SCENE = os.path.join(HERE, "..", "..", "examples", "wall.scene")
OBSTACLE_FILL = (90, 90, 110)
LAYOUT = """(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    const d = document.documentElement;
    return {left: c.left, top: c.top, width: c.width, height: c.height,
            scrollWidth: d.scrollWidth, scrollHeight: d.scrollHeight,
            innerWidth: window.innerWidth, innerHeight: window.innerHeight};
})()"""
POSE = (120, 40, 35)  # links on the slant, where a picture scaled as a bitmap loses pixels


def layout(page, width, height, ratio=1):
    page.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
              mobile=False)
    return page.evaluate(LAYOUT)


def shown_at(page, box, ratio):
    """Waits until the canvas holds as many pixels as the screen shows of it, drawn; returns its pixels."""
    wanted = [round(box["width"] * ratio), round(box["height"] * ratio)]
    page.wait_until(f"JSON.stringify(tintlimbView.size()) === '{wanted[0]},{wanted[1]}'".replace(
        f"'{wanted[0]},{wanted[1]}'", f"'[{wanted[0]},{wanted[1]}]'"))
    page.wait_until("tintlimbView.drawn()")
    page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    width, height, rgb = page.canvas_rgb()
    check([width, height] == wanted, f"the canvas holds {width} x {height} pixels, the screen shows {wanted}")
    return width, height, rgb


def pixel(rgb, width, x, y):
    i = (y * width + x) * 3
    return tuple(rgb[i:i + 3])


def gaps_along_links(rgb, width, height, pose):
    """Points along the arm's links (a pixel's step apart on the screen) with
    no white near them: a solid line has none."""
    sx, sy = width / WIDTH, height / HEIGHT
    gaps = []
    for (x1, y1), (x2, y2) in arm_lines([0, *pose]):
        # Away from the joints' discs at both ends.
        length = math.hypot(x2 - x1, y2 - y1)
        steps = int(length * max(sx, sy) * 2)
        for k in range(steps + 1):
            t = 0.1 + 0.8 * k / steps
            cx, cy = (x1 + 0.5 + t * (x2 - x1)) * sx, (y1 + 0.5 + t * (y2 - y1)) * sy
            near = [pixel(rgb, width, px, py) for px in (int(cx) - 1, int(cx), int(cx) + 1)
                    for py in (int(cy) - 1, int(cy), int(cy) + 1) if 0 <= px < width and 0 <= py < height]
            if max(min(p) for p in near) < 200:
                gaps.append((round(cx), round(cy)))
    return gaps


def test_the_canvas_fits_the_window_keeps_its_shape_and_is_drawn_at_its_size():
    with Xvfb() as x, Chromium() as browser:
        port, web_port, control_port = free_port(), free_port(), free_port()
        server = Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(port), "--web",
                             str(web_port), "--control", "--control-port", str(control_port), "--scene", SCENE],
                         cwd=asset_dir())
        try:
            find_window(x, server.pid, "Tintlimb 3.0 Server")
            server.wait_for(r"Web view on http://\S+/\n")
            wait_listening(control_port)
            page = browser.open(f"http://127.0.0.1:{web_port}/")
            page.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")
            page.wait_until("tintlimbView.people() === 'Viewers: 1 (0 desktop, 1 browser)'")

            with tintlimb.connect("127.0.0.1", control_port) as arm:
                arm.speed(tip=5000, joint=2000)
                arm.goto(420, 350)
                with arm.painting():
                    arm.moveto(440, 350)
                arm.joints(*POSE)
                page.wait_until("tintlimbView.people().endsWith('Controlled from ' + "
                                f"'127.0.0.1:{arm._sock.getsockname()[1]}')")
                dots = server.output().count("added in ")
                page.wait_until(f"tintlimbView.dots() === {dots}")
            page.wait_until("tintlimbView.people() === 'Viewers: 1 (0 desktop, 1 browser)'")

            # (window, screen pixels to the CSS pixel, whether the canvas must be one to one)
            for width, height, ratio, one_to_one in [(1280, 1024, 1, True), (966, 740, 1, True), (640, 480, 1, False),
                                                     (320, 700, 1, False), (1200, 300, 1, False),
                                                     (800, 600, 1, False), (1600, 1200, 1, True),
                                                     (1600, 1200, 2, True)]:
                what = f"{width} x {height} at {ratio}:1"
                box = layout(page, width, height, ratio)
                check(box["scrollWidth"] <= box["innerWidth"] and box["scrollHeight"] <= box["innerHeight"],
                      f"{what}: the page scrolls: {box}")
                check(box["left"] + box["width"] <= width and box["top"] + box["height"] <= height,
                      f"{what}: the canvas does not fit: {box}")
                if one_to_one:
                    check((box["width"], box["height"]) == (WIDTH, HEIGHT), f"{what}: not one to one: {box}")
                else:
                    check(box["width"] < WIDTH, f"{what}: not shrunk: {box}")
                    # Its shape: within the rounding of a pixel.
                    check(abs(box["width"] * HEIGHT - box["height"] * WIDTH) <= max(WIDTH, HEIGHT),
                          f"{what}: shape changed to {box['width']} x {box['height']}")
                cw, ch, rgb = shown_at(page, box, ratio)
                if box["width"] < 400:
                    continue  # too small to tell a line from its neighbours
                gaps = gaps_along_links(rgb, cw, ch, POSE)
                check(not gaps, f"{what}: the links break at {gaps[:8]}")
                sx, sy = cw / WIDTH, ch / HEIGHT
                # A painted dot (its box's middle) and the wall's inside, at the size shown.
                check(pixel(rgb, cw, int(430 * sx), int(350 * sy)) == (255, 255, 255), f"{what}: no dot")
                check(pixel(rgb, cw, int(520 * sx), int(200 * sy)) == OBSTACLE_FILL, f"{what}: no obstacle")
            check(not page.errors(), f"page errors: {page.errors()}")
            page.close()
        finally:
            server.kill()


if __name__ == "__main__":
    run_cases([test_the_canvas_fits_the_window_keeps_its_shape_and_is_drawn_at_its_size])
