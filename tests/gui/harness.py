"""Drives the real programs in a private X server.

Each test script starts its own Xvfb, launches programs with their standard
output captured, clicks with xdotool at window-relative coordinates and reads
window pixels from ImageMagick screenshots.
"""

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.environ.get("TINTLIMB_BIN", "build")
ASSETS = os.environ.get("TINTLIMB_ASSETS", "assets")


# Programs the tests run from a test build of their own: a sanitized build's
# planner keeps its libraries loaded for the leak check (tests/CMakeLists.txt).
TEST_BUILDS = {"planner/pathplanner": os.environ.get("TINTLIMB_PATHPLANNER")}


def binary(relative):
    """Path of a built program, e.g. binary('server/tintlimb-server')."""
    return TEST_BUILDS.get(relative) or os.path.join(BIN, relative)


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Xvfb:
    """A private X server on a free display number, for the test's lifetime.

    -noreset: without it the server resets whenever its last client leaves,
    and a program connecting at that moment fails to open the display.

    Other tests start and stop X servers at the same time; one that stops
    while ours takes its display number can unlink our socket. A server that
    does not answer a moment after it started is therefore replaced, up to
    `attempts` times."""

    def __init__(self, width=1280, height=1024, attempts=5):
        for _ in range(attempts):
            self._start(width, height)
            time.sleep(0.2)
            if self.answers():
                return
            self.close()
        raise Failure("no X server would answer")

    def _start(self, width, height):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)

    def answers(self):
        """Whether a client can open the display now."""
        return subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# The first line of an AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer report.
SANITIZER_REPORT = re.compile(r"^==\d+==ERROR: \w+Sanitizer|: runtime error: ", re.M)


class Program:
    """A running program whose standard output is collected as it arrives."""

    def __init__(self, xvfb, argv, cwd=None, stdin=subprocess.DEVNULL):
        self.xvfb = xvfb
        self.process = subprocess.Popen(argv, cwd=cwd, env=xvfb.env, stdin=stdin,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self._out = bytearray()
        self._err = bytearray()
        self._arrival_times, self._arrival_ends = [], []  # per read of standard output: when, length after
        self._lock = threading.Lock()
        self._readers = [threading.Thread(target=self._pump, args=(self.process.stdout, self._out), daemon=True),
                         threading.Thread(target=self._pump, args=(self.process.stderr, self._err), daemon=True)]
        for reader in self._readers:
            reader.start()

    def _pump(self, stream, sink):
        while True:
            chunk = stream.read1(65536) if hasattr(stream, "read1") else stream.read(1)
            if not chunk:
                return
            with self._lock:
                sink.extend(chunk)
                if sink is self._out:
                    self._arrival_times.append(time.monotonic())
                    self._arrival_ends.append(len(sink))

    def arrival_time(self, offset):
        """When the byte at this offset of standard output was read (monotonic)."""
        import bisect
        with self._lock:
            i = bisect.bisect_right(self._arrival_ends, offset)
            return self._arrival_times[min(i, len(self._arrival_times) - 1)]

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        with self._lock:
            return self._out.decode("latin-1")

    def errors(self):
        with self._lock:
            return self._err.decode("latin-1")

    def mark(self):
        """Position in the output; pass to wait_for/since to look only at what follows."""
        return len(self.output())

    def since(self, mark):
        return self.output()[mark:]

    def wait_for(self, pattern, since=0, timeout=10.0):
        """Waits until the output after `since` matches the regex; returns the match."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while True:
            found = regex.search(self.output(), since)
            if found:
                return found
            if time.monotonic() > deadline:
                raise Failure(f"timed out waiting for {pattern!r}; output since mark:\n"
                              f"{self.output()[since:]!r}\nstderr:\n{self.errors()}")
            if self.process.poll() is not None:
                time.sleep(0.1)  # let the readers drain
                found = regex.search(self.output(), since)
                if found:
                    return found
                raise Failure(f"program ended ({self.process.returncode}) before {pattern!r}; output:\n"
                              f"{self.output()[since:]!r}\nstderr:\n{self.errors()}")
            time.sleep(0.01)

    def wait_exit(self, timeout=10.0):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"program still running after {timeout} s")
        self._check_sanitizer_reports()
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._check_sanitizer_reports()

    def _check_sanitizer_reports(self):
        """A sanitized build writes its reports to standard error; any report
        fails the test, also from a program that the test ends with a kill."""
        for reader in self._readers:
            reader.join(timeout=5)
        errors = self.errors()
        found = SANITIZER_REPORT.search(errors)
        if found:
            raise Failure(f"sanitizer report from {self.process.args[0]}:\n{errors[found.start():][:6000]}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def xdotool(xvfb, *args):
    result = subprocess.run(["xdotool", *map(str, args)], env=xvfb.env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return result.stdout


def find_window(xvfb, pid, title, timeout=10.0):
    """The visible window with exactly this title that belongs to pid, once
    the program has drawn it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        # --all: the pid and the title must both match (the default takes
        # either). GLUT's windows carry no pid: for them the title alone, when
        # only one window has it.
        name = f"^{re.escape(title)}$"
        ids = xdotool(xvfb, "search", "--all", "--onlyvisible", "--pid", pid, "--name", name).split()
        if not ids:
            named = xdotool(xvfb, "search", "--onlyvisible", "--name", name).split()
            ids = named if len(named) == 1 and not window_has_pid(xvfb, named[0]) else []
        if ids:
            wait_until_quiet(pid)
            return ids[0]
        time.sleep(0.05)
    raise Failure(f"no window {title!r} for pid {pid}")


def window_has_pid(xvfb, wid):
    """Whether the window names its program's pid (_NET_WM_PID), as FLTK's do."""
    props = subprocess.run(["xprop", "-id", wid, "_NET_WM_PID"], env=xvfb.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True).stdout
    return "=" in props


def wait_until_quiet(pid, quiet=0.1, timeout=5.0):
    """Waits until the program's main thread has run for less than a
    millisecond in `quiet` seconds. A window shows as soon as it is mapped,
    before its program has drawn it; a sanitized build may take a few tenths
    of a second more to draw its first picture."""
    def cpu_ns():
        try:
            with open(f"/proc/{pid}/schedstat") as stat:
                return int(stat.read().split()[0])
        except (OSError, ValueError, IndexError):
            return None

    deadline = time.monotonic() + timeout
    before = cpu_ns()
    while before is not None and time.monotonic() < deadline:
        time.sleep(quiet)
        now = cpu_ns()
        if now is None or now - before < 1_000_000:
            return
        before = now


def window_visible(xvfb, pid, title):
    ids = xdotool(xvfb, "search", "--onlyvisible", "--pid", pid, "--name", f"^{re.escape(title)}$").split()
    return bool(ids)


def click(xvfb, wid, x, y, button=1):
    xdotool(xvfb, "mousemove", "--window", wid, x, y, "click", button)


def press(xvfb, wid, x, y, button=1):
    xdotool(xvfb, "mousemove", "--window", wid, x, y, "mousedown", button)


def move(xvfb, wid, x, y):
    xdotool(xvfb, "mousemove", "--window", wid, x, y)


def release(xvfb, wid, x, y, button=1):
    xdotool(xvfb, "mousemove", "--window", wid, x, y, "mouseup", button)


def painted_drag(xvfb, program, wid, xs, y):
    """Presses on the canvas at (xs[0], y) and drags through the other xs, each
    time waiting for the move's "pos" line and its dot, then releases."""
    for i, px in enumerate(xs):
        mark = program.mark()
        (press if i == 0 else move)(xvfb, wid, px, y)
        program.wait_for(rf"pos : {px - 475} {470 - y}\n(.|\n)*added in moving\n", since=mark)
    release(xvfb, wid, xs[-1], y)


def close_window(xvfb, wid):
    xdotool(xvfb, "windowclose", wid)


class Screenshot:
    """A window's pixels; pixel(x, y) gives an (r, g, b) tuple."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x0, y0, x1, y1):
        """Pixels of the rectangle x0..x1-1, y0..y1-1, row by row."""
        return [self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]


def screenshot(xvfb, wid):
    ppm = subprocess.run(["import", "-window", wid, "-depth", "8", "ppm:-"], env=xvfb.env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout
    return parse_ppm(ppm)


def picture_file(path):
    """The pixels of a picture file (a PNG, say), as a Screenshot."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout
    return parse_ppm(ppm)


def parse_ppm(ppm):
    # P6 header: magic, width, height, maxval, each separated by whitespace.
    fields = []
    pos = 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            while ppm[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    pos += 1
    check(fields[0] == b"P6", "picture is not a binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return Screenshot(width, height, ppm[pos:pos + width * height * 3])


def pixels_differing(a, b):
    """The (x, y) of every pixel that differs between two screenshots of one size."""
    check((a.width, a.height) == (b.width, b.height),
          f"sizes {a.width}x{a.height} and {b.width}x{b.height}")
    return [((i // 3) % a.width, (i // 3) // a.width) for i in range(0, len(a.data), 3)
            if a.data[i:i + 3] != b.data[i:i + 3]]


def window_origin(xvfb, wid):
    """Screen position of the window's top-left pixel."""
    info = subprocess.run(["xwininfo", "-id", str(wid)], env=xvfb.env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True).stdout
    x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
    y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
    check(x and y, f"no position for window {wid}: {info!r}")
    return int(x.group(1)), int(y.group(1))


_covers = 0


def cover_and_uncover(xvfb, wid, x, y, width, height):
    """Maps a plain window of another program (xev) over the rectangle at
    window-relative (x, y), then unmaps it: the X server keeps no picture of
    what was covered and sends the window an expose for exactly that area.
    Returns the screenshot taken while the cover was up."""
    global _covers
    _covers += 1
    name = f"cover-{os.getpid()}-{_covers}"
    ox, oy = window_origin(xvfb, wid)
    cover = subprocess.Popen(["xev", "-geometry", f"{width}x{height}+{ox + x}+{oy + y}", "-bw", "0",
                              "-name", name], env=xvfb.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        cid = None
        deadline = time.monotonic() + 10
        while not cid:
            check(time.monotonic() < deadline and cover.poll() is None, "the cover window did not appear")
            cid = next(iter(xdotool(xvfb, "search", "--onlyvisible", "--name", f"^{name}$").split()), None)
            time.sleep(0.05)
        covered = screenshot(xvfb, wid)
        xdotool(xvfb, "windowunmap", "--sync", cid)
        return covered
    finally:
        cover.kill()
        cover.wait()


def check_expose_keeps_picture(xvfb, wid, rectangles, settle=3.0):
    """For each window-relative rectangle (x, y, width, height): covers it
    with another window and uncovers it; the window must then show exactly the
    picture it showed before. Waits up to `settle` seconds for the repaint."""
    for rect in rectangles:
        before = screenshot(xvfb, wid)
        covered = cover_and_uncover(xvfb, wid, *rect)
        check(pixels_differing(covered, before), f"the cover at {rect} hid nothing")
        deadline = time.monotonic() + settle
        while True:
            time.sleep(0.1)
            lost = pixels_differing(screenshot(xvfb, wid), before)
            if not lost or time.monotonic() > deadline:
                break
        check(not lost, f"an expose of {rect} lost {len(lost)} pixels, e.g. {lost[:5]}")


def asset_dir(with_pictures=True):
    """A fresh working directory, holding the background pictures or not."""
    path = tempfile.mkdtemp(prefix="tintlimb-")
    if with_pictures:
        for name in ("background.png", "background2.png"):
            shutil.copy(os.path.join(ASSETS, name), path)
    return path


def run_cases(cases, exit=True):
    """Runs test functions in order, reporting each; exits non-zero on failure
    (or, with exit=False, returns the number that failed)."""
    failed = 0
    for case in cases:
        started = time.monotonic()
        try:
            case()
            print(f"PASS {case.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
        except Exception as error:  # report and go on with the next case
            failed += 1
            print(f"FAIL {case.__name__}: {error}", flush=True)
    if exit:
        sys.exit(1 if failed else 0)
    return failed


class TcpClient:
    """A test peer for the server: connects to 127.0.0.1 and collects every byte."""

    def __init__(self, sock):
        sock.settimeout(None)  # the reader blocks until data or the peer's close
        self.sock = sock
        self._data = bytearray()
        self._lock = threading.Lock()
        self._times = []  # (monotonic time, total bytes so far) per receive
        self.closed = False
        self._reader = threading.Thread(target=self._pump, daemon=True)
        self._reader.start()

    def _pump(self):
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                self.closed = True
                return
            with self._lock:
                self._data.extend(chunk)
                self._times.append((time.monotonic(), len(self._data)))

    def data(self):
        with self._lock:
            return bytes(self._data)

    def arrivals(self):
        with self._lock:
            return list(self._times)

    def wait_bytes(self, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        while len(self.data()) < count:
            if time.monotonic() > deadline:
                raise Failure(f"received {self.data()!r}, wanted {count} bytes")
            time.sleep(0.005)
        return self.data()

    def close(self):
        """Hangs up: shutdown reaches the peer even while the reader waits in recv."""
        import socket
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            self.sock.close()
        except OSError:
            pass


def free_port():
    """A TCP port that nothing used a moment ago, for a program started with
    --port (or --web) beside the tests on 27015. Taken on every address, as
    the programs listen: a port free on 127.0.0.1 may still be held by a
    connection from another loopback address (a flood test's, in TIME_WAIT),
    and a program's listener on every address could not take it."""
    import socket
    # The system may hand the same port out twice in a row once it is
    # closed, and two ports taken together must differ.
    while True:
        with socket.socket() as s:
            s.bind(("", 0))
            port = s.getsockname()[1]
        if port not in _ports_handed_out:
            _ports_handed_out.add(port)
            return port


_ports_handed_out = set()


def connect_tcp(port=27015, timeout=10.0, host="127.0.0.1"):
    import socket
    deadline = time.monotonic() + timeout
    while True:
        try:
            return TcpClient(socket.create_connection((host, port), timeout=1.0))
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class LinkedPair:
    """A server and a client connected to it, with their window ids."""

    def __init__(self, server, server_wid, client, client_wid):
        self.server, self.server_wid = server, server_wid
        self.client, self.client_wid = client, client_wid


@contextlib.contextmanager
def linked_pair(xvfb, cwd, server_argv=None, client_argv=None):
    """Starts the server, and once it listens the client with the address as
    its argument; moves the client's window to (980, 20), beside the server's
    on a wide screen (Xvfb(width=1940, height=740)). Yields a LinkedPair."""
    server_argv = server_argv or [os.path.abspath(binary("server/tintlimb-server"))]
    client_argv = client_argv or [os.path.abspath(binary("client/tintlimb-client")), "localhost"]
    with Program(xvfb, server_argv, cwd=cwd) as server:
        wait_listening(27015)
        with Program(xvfb, client_argv, cwd=cwd) as client:
            server_wid = find_window(xvfb, server.pid, "Tintlimb 3.0 Server")
            client_wid = find_window(xvfb, client.pid, "Tintlimb 3.0 Client")
            xdotool(xvfb, "windowmove", client_wid, 980, 20)
            yield LinkedPair(server, server_wid, client, client_wid)


def close_pair(xvfb, pair, before_client_closes=None):
    """Closes the server's window, lets the client see the hang-up, optionally
    looks at the client once more, then closes it; both must end with 0."""
    close_window(xvfb, pair.server_wid)
    check(pair.server.wait_exit(10) == 0, "server exit status 0")
    pair.client.wait_for(r"Bytes received: 0\n")
    if before_client_closes:
        before_client_closes()
    close_window(xvfb, pair.client_wid)
    check(pair.client.wait_exit(10) == 0, "client exit status 0")


def wait_listening(port, timeout=10.0):
    """Waits until a socket listens on the port, without connecting to it
    (a connection would take the server's one client place)."""
    wanted = f":{port:04X} 00000000:0000 0A"
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open("/proc/net/tcp") as table:
            if any(wanted in line for line in table):
                return
        time.sleep(0.05)
    raise Failure(f"nothing listens on port {port}")


def start_server(xvfb, cwd=None, connect=True, port=27015):
    """Starts tintlimb-server, connects a test client (the server opens its
    window only then) and returns (program, window id, client). A test that
    may run beside others passes a port of its own (free_port())."""
    argv = [os.path.abspath(binary("server/tintlimb-server"))]
    if port != 27015:
        argv += ["--port", str(port)]
    program = Program(xvfb, argv, cwd=cwd or asset_dir())
    client = None
    if connect:
        import socket
        deadline = time.monotonic() + 15
        while client is None and not window_visible(xvfb, program.pid, "Tintlimb 3.0 Server"):
            try:
                client = TcpClient(socket.create_connection(("127.0.0.1", port), timeout=1.0))
            except OSError:
                check(time.monotonic() < deadline and program.process.poll() is None,
                      f"server neither listened nor opened a window: {program.output()!r} {program.errors()!r}")
                time.sleep(0.05)
    wid = find_window(xvfb, program.pid, "Tintlimb 3.0 Server")
    return program, wid, client


class WindowDriver:
    """One program and its window, as a test drives it: clicks that wait for
    the console line they must print, screenshots, and the end. Used in a
    with block, which ends the program (and whatever close() also ends) on
    the way out, failed or not. A test's own driver derives from it and sets
    program and wid (and xvfb) in its constructor."""

    def __init__(self, xvfb, program=None, wid=None):
        self.xvfb = xvfb
        self.program = program
        self.wid = wid

    def click(self, where, expect=None, button=1):
        """Clicks at the window-relative point `where`; with `expect`, waits for
        the output after the click to match it. Returns that output."""
        mark = self.program.mark()
        click(self.xvfb, self.wid, *where, button)
        if expect:
            self.program.wait_for(expect, since=mark)
        return self.program.since(mark)

    def wait_line(self, pattern, since=0, timeout=10.0):
        """Waits until the output after `since` matches; returns the match."""
        return self.program.wait_for(pattern, since=since, timeout=timeout)

    def shot(self):
        return screenshot(self.xvfb, self.wid)

    def close(self):
        if self.program:
            self.program.kill()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def read_stream(data):
    """The new stream (bytes or text) as its description says: (the dots in
    order since the last clear token, each once; the last message as text,
    "a b c d p ", None before any; the number of messages). A stream that ends
    inside a message fails."""
    text = data.decode() if isinstance(data, (bytes, bytearray)) else data
    dots, seen, fields, last, count = [], set(), [], None, 0
    for token in text.split(" ")[:-1]:
        if not fields and token.startswith("@"):
            x, y = (int(v) for v in token[1:].split(","))
            if (x, y) not in seen:
                seen.add((x, y))
                dots.append((x, y))
            continue
        if not fields and token == "#clear":  # the picture's dots are gone
            dots, seen = [], set()
            continue
        fields.append(token)
        if len(fields) == 5:
            last, count, fields = " ".join(fields) + " ", count + 1, []
    check(not fields, f"the stream ends inside a message: {data[-80:]!r}")
    return dots, last, count
