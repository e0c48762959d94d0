"""The web page through the broker's WebSocket listener in headless Chromium
(?mqtt=ws://BROKER:PORT/&name=NAME, the MQTT client served by the server
itself), beside a tintlimb-client through the broker's TCP listener: after a
painted session, and again after a clear and more painting, the page's
canvas equals the client's window as the direct page's does (every dot and
the base exact, the background within a small tolerance, the arm's lines
within a pixel); a page opened late too. The page loads nothing from any
other host."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))

from chromium_page import Chromium  # noqa: E402
from harness import Program, Xvfb, asset_dir, binary, check, find_window, free_port, run_cases  # noqa: E402
from mqtt_broker import Broker, wait_until  # noqa: E402
from web_view_browser_test import compare, first_session, second_session, Server, stream_values, \
    client_stream  # noqa: E402
from harness import WindowDriver, screenshot, wait_until_quiet, xdotool  # noqa: E402

NAME = "hall-1"
CLEAR = (260, 570)


class BrokerServer(Server):
    """The web view's server, publishing to the broker as well."""

    def __init__(self, xvfb, cwd, port, web_port, broker_url, page_broker):
        WindowDriver.__init__(self, xvfb)
        self.program = Program(xvfb, [binary("server/tintlimb-server"), "--share", "--port", str(port), "--web",
                                      str(web_port), "--mqtt", broker_url, "--mqtt-name", NAME, "--mqtt-web",
                                      page_broker], cwd=cwd)
        self.wid = find_window(xvfb, self.program.pid, "Tintlimb 3.0 Server")
        self.program.wait_for(r"Publishing to the MQTT broker")


class BrokerClient:
    """tintlimb-client --mqtt, read as web_view_browser_test reads a client."""

    def __init__(self, xvfb, cwd, broker_url):
        self.xvfb = xvfb
        self.program = Program(xvfb, [binary("client/tintlimb-client"), "--mqtt", broker_url, "--name", NAME],
                               cwd=cwd)
        self.wid = find_window(xvfb, self.program.pid, "Tintlimb 3.0 Client")
        xdotool(xvfb, "windowmove", self.wid, 10, 760)
        self.program.wait_for(r"Double test: ")

    def stream(self):
        return stream_values(client_stream(self.program.output()))

    def canvas(self):
        wait_until_quiet(self.program.pid)
        return screenshot(self.xvfb, self.wid)

    def close(self):
        self.program.kill()


def open_page(browser, url):
    """A tab showing url (navigated to, since the browser's own way to open a
    tab would cut the url at its '&')."""
    page = browser.open("about:blank")
    page.call("Page.navigate", url=url)
    page.wait_until("typeof tintlimbView === 'object'")
    return page


def page_shows(page, client):
    """Waits until the page holds the client's dots and pose and has drawn them."""
    dots, pose, _ = client.stream()
    page.call("Page.bringToFront")  # a tab in the background draws no frame
    try:
        wait_until(lambda: page.evaluate(f"tintlimbView.status() === 'live' && tintlimbView.dots() === {len(dots)} "
                                         f"&& tintlimbView.drawn() && tintlimbView.pictureShown()"),
                   f"the page shows {len(dots)} dots")
    except AssertionError:
        state = page.evaluate("[tintlimbView.dots(), tintlimbView.messages(), tintlimbView.status(), "
                              "tintlimbView.drawn(), tintlimbView.pictureShown()]")
        raise AssertionError(f"the page shows [dots, messages, status, drawn, picture] {state}, the client "
                             f"{len(dots)} dots; page log {page.errors()}")
    page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")


def settle(server, client, since=0):
    """The client through the broker holds every dot the server painted since
    the mark, and nothing more arrives for a snapshot's interval."""
    wait_until(lambda: len(client.stream()[0]) == server.program.since(since).count("added in "),
               "the client holds the server's dots")
    marks = [client.program.mark()]

    def quiet():
        import time
        time.sleep(1.2)
        now = client.program.mark()
        if now == marks[0]:
            return True
        marks[0] = now
        return False
    wait_until(quiet, "the client is quiet")


def test_pages_through_the_broker_equal_the_client():
    with Xvfb(1000, 1500) as x, Chromium() as browser, Broker(websocket_port=free_port()) as broker:
        cwd = asset_dir()
        port, web_port = free_port(), free_port()
        page_broker = f"ws://127.0.0.1:{broker.websocket_port}/"
        server = BrokerServer(x, cwd, port, web_port, broker.url(), page_broker)
        page_url = server.program.wait_for(r"To watch in a browser through the MQTT broker, open:\n    "
                                           r"http://\S+:\d+/(\?mqtt=\S+&name=hall-1)\n").group(1)
        page_url = f"http://127.0.0.1:{web_port}/{page_url}"
        client = None
        try:
            client = BrokerClient(x, cwd, broker.url())
            live = open_page(browser, page_url)
            live.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")
            # A page straight from the server, so that its every move is sent
            # to a viewer of its own (the moves wait for "Sent").
            direct = browser.open(f"http://127.0.0.1:{web_port}/")
            direct.wait_until("typeof tintlimbView === 'object' && tintlimbView.status() === 'live'")

            first_session(server)
            settle(server, client)
            check(server.dots() >= 10, f"the session painted {server.dots()} dots")
            page_shows(live, client)
            compare(live, client, "page through the broker during the session")

            late = open_page(browser, page_url)
            page_shows(late, client)
            compare(late, client, "page through the broker opened late")

            cleared = server.program.mark()
            server.click(CLEAR, r"Picture cleared\n")
            second_session(server)
            settle(server, client, cleared)
            for page, what in ((live, "page left open across a clear"), (late, "the late page, after the clear")):
                page_shows(page, client)
                compare(page, client, what)
                ours = page.canvas_rgb()
                page_shows(direct, client)
                check(ours == direct.canvas_rgb(), f"{what}: differs from the page straight from "
                                                                "the server")
                errors = page.errors()
                check(not errors, f"{what} logged {errors}")
            hosts = live.evaluate("performance.getEntriesByType('resource').map(e => new URL(e.name).host)")
            check(set(hosts) <= {f"127.0.0.1:{web_port}"}, f"the page loaded files from {hosts}")
        finally:
            if client:
                client.close()
            server.close()


if __name__ == "__main__":
    run_cases([test_pages_through_the_broker_equal_the_client])
