"""The status lines below the canvas: the sharing server's window counts its
viewers (desktop and browser) as they come and go; a client says connected,
reconnecting, server gone, or why a full server refused it. Neither line
touches the canvas rows that viewers compare (0 to 549). Run without
background pictures, so that a line is its text on the window's grey, and
the server's and a client's canvas are the same pixels."""

import socket
import time

import websocket  # Debian package python3-websocket

from harness import (Failure, Program, TcpClient, Xvfb, asset_dir, binary, check, close_window, find_window,
                     free_port, run_cases, screenshot, xdotool)

SERVER_TITLE, CLIENT_TITLE = "Tintlimb 3.0 Server", "Tintlimb 3.0 Client"
VIEWERS_LINE = (680, 570, 940, 600)  # the server's "Viewers: ..." (x0, y0, x1, y1)
CLIENT_LINE = (20, 640, 620, 670)  # the client's status
PLACES = [(980, 20), (10, 760), (980, 760)]  # clients beside the server, on a 1940 x 1500 screen


def line(xvfb, wid, box):
    """A status line's pixels, and how far its text reaches: the right-most
    column that differs from the window's background (0 for no text)."""
    shot = screenshot(xvfb, wid)
    x0, y0, x1, y1 = box
    pixels = bytes(b for p in shot.region(x0, y0, x1, y1) for b in p)
    background = shot.pixel(x0, y0)
    reach = max((x - x0 + 1 for x in range(x0, x1) for y in range(y0, y1) if shot.pixel(x, y) != background),
                default=0)
    return pixels, reach


def wait_line(xvfb, wid, box, changed_from=None, equal_to=None, timeout=10.0):
    """Waits until the line shows a text, differs from changed_from (or
    equals equal_to) and has stayed so for a moment; returns it."""
    deadline = time.monotonic() + timeout
    while True:
        seen = line(xvfb, wid, box)
        wanted = seen[1] > 0 and (changed_from is None or seen[0] != changed_from[0]) and (
            equal_to is None or seen[0] == equal_to[0])
        if wanted:
            time.sleep(0.2)
            if line(xvfb, wid, box) == seen:
                return seen
        if time.monotonic() > deadline:
            raise Failure(f"the line at {box} did not change as expected (its text reaches {seen[1]} px)")
        time.sleep(0.05)


def canvas_rows(xvfb, wid):
    shot = screenshot(xvfb, wid)
    return bytes(shot.data[:550 * shot.width * 3])


def start_server(xvfb, cwd, port, *options):
    server = Program(xvfb, [binary("server/tintlimb-server"), "--share", "--bind", "127.0.0.1", "--port", str(port),
                            *options], cwd=cwd)
    wid = find_window(xvfb, server.pid, SERVER_TITLE)
    server.wait_for(r"Viewers may join on ")
    return server, wid


def start_client(xvfb, cwd, port, place, *options, wait_for=None, server=None):
    mark = server.mark() if server else 0
    client = Program(xvfb, [binary("client/tintlimb-client"), "--port", str(port), *options, "127.0.0.1"], cwd=cwd)
    if server and wait_for:
        server.wait_for(wait_for, since=mark)
    wid = find_window(xvfb, client.pid, CLIENT_TITLE)
    xdotool(xvfb, "windowmove", wid, *place)
    return client, wid


def test_the_server_counts_its_viewers_as_they_come_and_go():
    with Xvfb(1940, 1500) as x:
        cwd = asset_dir(with_pictures=False)
        port, web_port = free_port(), free_port()
        server, swid = start_server(x, cwd, port, "--web", str(web_port))
        with server:
            nobody = wait_line(x, swid, VIEWERS_LINE)
            bare_canvas = canvas_rows(x, swid)
            check(nobody[1] > 0, "the line says something with nobody watching")

            client, cwid = start_client(x, cwd, port, PLACES[0], wait_for=r"said hello\n", server=server)
            with client:
                one_desktop = wait_line(x, swid, VIEWERS_LINE, changed_from=nobody)
                check(one_desktop[1] > nobody[1], "one viewer is said with its kinds: a longer line")
                check(canvas_rows(x, swid) == bare_canvas, "the viewers line changed the server's canvas rows")
                wait_line(x, cwid, CLIENT_LINE)
                check(canvas_rows(x, cwid) == bare_canvas, "the client's canvas differs from the server's")

                mark = server.mark()
                page = websocket.create_connection(f"ws://127.0.0.1:{web_port}/live", timeout=10)
                server.wait_for(r"Viewer .* joined\n", since=mark)
                with_page = wait_line(x, swid, VIEWERS_LINE, changed_from=one_desktop)
                check(with_page[1] >= one_desktop[1], "two viewers, one a page")

                # A second desktop viewer: the same total as with the page, but said otherwise.
                page.close()
                wait_line(x, swid, VIEWERS_LINE, equal_to=one_desktop)
                second, _ = start_client(x, cwd, port, PLACES[1], wait_for=r"said hello\n", server=server)
                with second:
                    two_desktop = wait_line(x, swid, VIEWERS_LINE, changed_from=one_desktop)
                    check(two_desktop[0] != with_page[0], "two desktop viewers read as one desktop and one page")
                    second.kill()
                    wait_line(x, swid, VIEWERS_LINE, equal_to=one_desktop)

                close_window(x, cwid)
                client.wait_exit()
                wait_line(x, swid, VIEWERS_LINE, equal_to=nobody)
                check(canvas_rows(x, swid) == bare_canvas, "the canvas rows after everyone left")


def test_a_refused_client_says_why_and_the_server_counts_only_who_watches():
    with Xvfb(1940, 1500) as x:
        cwd = asset_dir(with_pictures=False)
        port = free_port()
        server, swid = start_server(x, cwd, port, "--max-viewers", "1")
        with server:
            client, cwid = start_client(x, cwd, port, PLACES[0], wait_for=r"said hello\n", server=server)
            with client:
                connected = wait_line(x, cwid, CLIENT_LINE)
                one = wait_line(x, swid, VIEWERS_LINE)

                refused_client, rwid = start_client(x, cwd, port, PLACES[1], wait_for=r"refused: 1 viewers already\n",
                                                    server=server)
                with refused_client:
                    refused_client.wait_for(r"\?full \nRefused by the server: too many viewers\n")
                    refused = wait_line(x, rwid, CLIENT_LINE, changed_from=connected)
                    check(refused[1] > connected[1], "the refusal's reason is a longer text than 'connected'")
                    check(canvas_rows(x, rwid) == canvas_rows(x, swid), "the refused client's canvas rows")
                    time.sleep(0.5)
                    check(line(x, rwid, CLIENT_LINE) == refused, "the reason stays after the server has closed")
                    check(refused_client.process.poll() is None, "the refused client keeps its window")

                    # Raw peers: only a viewer of version 4 or later is told.
                    for hello, told in ((b"tintlimb hello 4\n", b"?full "), (b"tintlimb hello 3\n", b""),
                                        (b"", b"")):
                        peer = TcpClient(socket.create_connection(("127.0.0.1", port), timeout=10))
                        if hello:
                            peer.sock.sendall(hello)
                        deadline = time.monotonic() + 5
                        while not peer.closed and time.monotonic() < deadline:
                            time.sleep(0.01)
                        check(peer.closed, f"the refused peer {hello!r} was closed")
                        check(peer.data() == told, f"{hello!r} was sent {peer.data()!r}, not {told!r}")
                        peer.close()
                    check(line(x, swid, VIEWERS_LINE) == one, "refused peers are not counted")
                    check(client.process.poll() is None and line(x, cwid, CLIENT_LINE) == connected,
                          "the viewer that was taken goes on")


def test_a_client_says_when_its_server_is_gone_and_when_it_is_back():
    with Xvfb(1940, 1500) as x:
        cwd = asset_dir(with_pictures=False)
        port = free_port()
        server, swid = start_server(x, cwd, port)
        with server:
            staying, wid_staying = start_client(x, cwd, port, PLACES[0], wait_for=r"said hello\n", server=server)
            returning, wid_returning = start_client(x, cwd, port, PLACES[1], "--reconnect",
                                                    wait_for=r"said hello\n", server=server)
            connected = wait_line(x, wid_staying, CLIENT_LINE)
            check(wait_line(x, wid_returning, CLIENT_LINE) == connected, "both clients said connected")
        with staying, returning:
            # The server was ended on leaving its block.
            gone = wait_line(x, wid_staying, CLIENT_LINE, changed_from=connected)
            reconnecting = wait_line(x, wid_returning, CLIENT_LINE, changed_from=connected)
            check(gone[0] != reconnecting[0], "'server gone' and 'reconnecting' look alike")
            check(connected[1] < gone[1] < reconnecting[1], "the texts' lengths: connected, server gone, reconnecting"
                  f" ({connected[1]}, {gone[1]}, {reconnecting[1]})")

            server, swid = start_server(x, cwd, port)
            with server:
                returning.wait_for(r"Reconnecting to 127.0.0.1 \(attempt \d+\)\n")
                wait_line(x, wid_returning, CLIENT_LINE, equal_to=connected)
                wait_line(x, swid, VIEWERS_LINE)
                check(canvas_rows(x, wid_returning) == canvas_rows(x, swid), "the new server's canvas rows")
                check(line(x, wid_staying, CLIENT_LINE) == gone, "the client without --reconnect stays gone")


def test_a_refused_client_that_keeps_trying_is_taken_once_there_is_room():
    with Xvfb(1940, 1500) as x:
        cwd = asset_dir(with_pictures=False)
        port = free_port()
        server, swid = start_server(x, cwd, port, "--max-viewers", "1")
        with server:
            first, first_wid = start_client(x, cwd, port, PLACES[0], wait_for=r"said hello\n", server=server)
            connected = wait_line(x, first_wid, CLIENT_LINE)
            waiting, wid = start_client(x, cwd, port, PLACES[1], "--reconnect",
                                        wait_for=r"refused: 1 viewers already\n", server=server)
            with first, waiting:
                waiting.wait_for(r"Reconnecting to 127.0.0.1 \(attempt 1\)\n")
                refused = line(x, wid, CLIENT_LINE)
                check(refused[1] > connected[1], "a refused client says so while it tries again")
                mark = server.mark()
                close_window(x, first_wid)
                first.wait_exit()
                server.wait_for(r"said hello\n", since=mark, timeout=15)
                wait_line(x, wid, CLIENT_LINE, equal_to=connected)


if __name__ == "__main__":
    run_cases([
        test_the_server_counts_its_viewers_as_they_come_and_go,
        test_a_refused_client_says_why_and_the_server_counts_only_who_watches,
        test_a_client_says_when_its_server_is_gone_and_when_it_is_back,
        test_a_refused_client_that_keeps_trying_is_taken_once_there_is_room,
    ])
