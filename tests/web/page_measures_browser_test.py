"""The page draws the arm with the measures the server gives it (/arm.json)
and with no others: in headless Chromium against the real tintlimb-server
--share --web under Xvfb, the page's request for the measures is answered by
the test through the DevTools protocol. With other measures the arm is drawn
where they put it; when they cannot be had (the network fails, a 404, not
JSON, not an arm's) the page says so in its status line, draws nothing and
opens no stream."""

import base64
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from chromium_page import Chromium  # noqa: E402
from harness import Program, Xvfb, asset_dir, binary, check, find_window, free_port, run_cases  # noqa: E402

WHITE = (255, 255, 255)
GREY = (192, 192, 192)  # the window's colour: no background picture here
NO_MEASURES = "the arm's measures could not be loaded"

# Measures other than the arm's: the world origin at window (300, 400), a
# short last link, and a start pose along +x with the wrist turned up.
OTHER_MEASURES = {"pi": 3.14159265, "window_origin": [300, 400], "link_lengths": [0, 150, 100, 25],
                  "start_angles": [0, 0, 90, 0]}
# Window pixels that the arm drawn with them covers (the joints' and the
# tip's discs, the middles of the first two links), and one where the arm's
# own measures put the brush.
OTHER_ARM = [(300, 400), (450, 400), (450, 300), (450, 275), (375, 400), (450, 350)]
OWN_BRUSH = (475, 145)

# (what, how /arm.json is answered: None fails the request, else (status, body))
UNUSABLE = [
    ("the network fails", None),
    ("not found", (404, "Not found\n")),
    ("cut short", (200, '{"pi":3.1415926500000002,"window_origin":[475,')),
    ("a link too few", (200, json.dumps({**OTHER_MEASURES, "link_lengths": [0, 150, 100]}))),
    ("pi as text", (200, json.dumps({**OTHER_MEASURES, "pi": "3.14159265"}))),
    ("a fractional origin", (200, json.dumps({**OTHER_MEASURES, "window_origin": [300.5, 400]}))),
    ("an array", (200, "[1, 2, 3]")),
    ("null", (200, "null")),
]


def open_answering(browser, url, answer):
    """A tab showing url whose request for /arm.json gets answer."""
    page = browser.open("about:blank")
    page.call("Fetch.enable", patterns=[{"urlPattern": "*/arm.json"}])
    page.call("Page.navigate", url=url)
    deadline = time.monotonic() + 20
    while True:
        paused = [e for e in page.events if e["method"] == "Fetch.requestPaused"]
        if paused:
            break
        check(time.monotonic() < deadline, "the page did not ask for /arm.json")
        page.evaluate("0")  # takes in the events that came meanwhile
        time.sleep(0.02)
    request = paused[0]["params"]["requestId"]
    if answer is None:
        page.call("Fetch.failRequest", requestId=request, errorReason="ConnectionRefused")
    else:
        status, body = answer
        page.call("Fetch.fulfillRequest", requestId=request, responseCode=status,
                  responseHeaders=[{"name": "Content-Type", "value": "application/json"}],
                  body=base64.b64encode(body.encode()).decode())
    return page


def pixel(rgb, width, x, y):
    i = (y * width + x) * 3
    return tuple(rgb[i:i + 3])


def exceptions(page):
    return [e for e in page.errors() if e[0] == "exception"]


def test_the_arm_is_drawn_with_the_served_measures_and_never_without():
    with Xvfb() as x, Chromium() as browser:
        port, web_port = free_port(), free_port()
        server = Program(x, [binary("server/tintlimb-server"), "--share", "--port", str(port), "--web", str(web_port)],
                         cwd=asset_dir(with_pictures=False))
        try:
            find_window(x, server.pid, "Tintlimb 3.0 Server")
            server.wait_for(r"Web view on http://\S+/\n")
            url = f"http://127.0.0.1:{web_port}/"

            page = open_answering(browser, url, (200, json.dumps(OTHER_MEASURES)))
            page.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live' "
                            "&& tintlimbView.messages() === 0 && tintlimbView.drawn()")
            page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
            width, _, rgb = page.canvas_rgb()
            for x_, y_ in OTHER_ARM:
                check(pixel(rgb, width, x_, y_) == WHITE, f"no arm at ({x_}, {y_}): {pixel(rgb, width, x_, y_)}")
            check(pixel(rgb, width, *OWN_BRUSH) == GREY, "the brush is where the arm's own measures put it")
            check(not exceptions(page), f"the page threw {exceptions(page)}")
            server.wait_for(r"Viewer \S+ joined\n")
            page.close()

            mark = server.mark()
            for what, answer in UNUSABLE:
                page = open_answering(browser, url, answer)
                page.wait_until(f"document.getElementById('status').textContent === {json.dumps(NO_MEASURES)}")
                time.sleep(0.2)  # room for a frame or a connection that must not come
                check(page.evaluate("typeof tintlimbView") == "undefined", f"{what}: the page started")
                _, _, rgb = page.canvas_rgb()
                check(not any(rgb), f"{what}: the page drew on its canvas")
                check(not exceptions(page), f"{what}: the page threw {exceptions(page)}")
                page.close()
            check("joined" not in server.since(mark), f"a page without measures joined: {server.since(mark)}")
        finally:
            server.kill()


if __name__ == "__main__":
    run_cases([test_the_arm_is_drawn_with_the_served_measures_and_never_without])
