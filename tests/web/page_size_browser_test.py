"""The web view's page in windows of several sizes, in headless Chromium
against the real tintlimb-server --share --web: in a window with room for it
the canvas is drawn at its own 950 x 692 pixels, one to one; in a small one
(640 x 480) it shrinks, keeping its shape, and nothing scrolls."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from chromium_page import Chromium  # noqa: E402
from harness import Program, Xvfb, asset_dir, binary, check, find_window, free_port, run_cases  # noqa: E402

WIDTH, HEIGHT = 950, 692
LAYOUT = """(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    const d = document.documentElement;
    return {left: c.left, top: c.top, width: c.width, height: c.height,
            scrollWidth: d.scrollWidth, scrollHeight: d.scrollHeight,
            innerWidth: window.innerWidth, innerHeight: window.innerHeight};
})()"""


def layout(page, width, height):
    page.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1, mobile=False)
    return page.evaluate(LAYOUT)


def test_the_canvas_fits_the_window_and_keeps_its_shape():
    with Xvfb() as x, Chromium() as browser:
        port, web_port = free_port(), free_port()
        server = Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(port), "--web",
                             str(web_port)], cwd=asset_dir())
        try:
            find_window(x, server.pid, "Tintlimb 3.0 Server")
            server.wait_for(r"Web view on http://\S+/\n")
            page = browser.open(f"http://127.0.0.1:{web_port}/")
            page.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")
            # (window, whether the canvas must be one to one)
            for width, height, one_to_one in [(1280, 1024, True), (966, 740, True), (640, 480, False),
                                              (320, 700, False), (1200, 300, False)]:
                what = f"{width} x {height}"
                box = layout(page, width, height)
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
            # The picture itself stays 950 x 692 pixels however it is shown.
            check(page.evaluate("[document.getElementById('canvas').width, document.getElementById('canvas').height]") == [WIDTH, HEIGHT], "the canvas's own size")
            check(not page.errors(), f"page errors: {page.errors()}")
            page.close()
        finally:
            server.kill()


if __name__ == "__main__":
    run_cases([test_the_canvas_fits_the_window_and_keeps_its_shape])
