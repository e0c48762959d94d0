"""tintlimb-ctl for people, against a control port scripted here: at a
terminal (a pseudo-terminal) it prompts, edits lines and keeps a history,
prints every answer and goes on past errors, and Ctrl+C stops a running
command; on a pipe, --echo and --keep-going; and `tintlimb-ctl watch`."""

import fcntl
import os
import pty
import re
import select
import socket
import subprocess
import termios
import threading
import time
import unittest

from harness import binary

CTL = os.path.abspath(binary("ctl/tintlimb-ctl"))
STATE = b"ok joints 90 0 0 tip 475 145 paint off\n"


class Port:
    """One controller's connection, each command line answered with the
    bytes respond(line) gives (None: closed instead)."""

    def __init__(self, respond):
        self.respond = respond
        self.lines = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        connection, _ = self.listener.accept()
        self.connection = connection
        with connection:
            pending = b""
            while True:
                try:
                    data = connection.recv(65536)
                except ConnectionResetError:  # a program killed with answers unread
                    return
                if not data:
                    return
                pending += data
                *whole, pending = pending.split(b"\n")
                for raw in whole:
                    line = raw.decode("ascii")
                    self.lines.append(line)
                    answer = self.respond(line)
                    if answer is None:
                        return
                    connection.sendall(answer)

    def last_word(self, data):
        """Sends data unasked and closes the connection, as a server that lets a controller go."""
        self.connection.sendall(data)
        self.connection.shutdown(socket.SHUT_RDWR)

    def close(self):
        self.listener.close()


def answers(line):
    if line == "state":
        return STATE
    if line.startswith("wait"):
        return b""  # held: the stop below answers it
    if line == "stop":
        return b"error interrupted: stopped\nok\n"
    if line.startswith(("moveto", "paint", "home")):
        return b"ok\n"
    return b'error unknown: "' + line.split()[0].encode() + b'"\n'


def take_terminal():
    """In the child, in its own session: the pseudo-terminal becomes its
    controlling terminal, so that Ctrl+C typed into it is a SIGINT."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Terminal:
    """tintlimb-ctl on a pseudo-terminal: what it shows, and keys typed into it."""

    def __init__(self, port):
        master, slave = pty.openpty()
        self.master = master
        self.process = subprocess.Popen([CTL, "--host", "127.0.0.1", "--port", str(port)], stdin=slave,
                                        stdout=slave, stderr=slave, env=dict(os.environ, TERM="xterm"),
                                        start_new_session=True, preexec_fn=take_terminal)
        os.close(slave)
        self.shown = b""

    def wait_for(self, pattern, timeout=10.0):
        """Waits until what the terminal shows matches, past what was matched before."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while True:
            found = regex.search(self.shown)
            if found:
                self.shown = self.shown[found.end():]
                return found
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"the terminal never showed {pattern!r}; it shows {self.shown!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    self.shown += os.read(self.master, 4096)
                except OSError:  # the program has ended and closed the terminal
                    raise AssertionError(f"the terminal closed before {pattern!r}; it showed {self.shown!r}")

    def type(self, keys):
        os.write(self.master, keys)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.master)


class TerminalTest(unittest.TestCase):
    def session(self, respond=answers):
        port = Port(respond)
        self.addCleanup(port.close)
        terminal = Terminal(port.port)
        self.addCleanup(terminal.close)
        terminal.wait_for(rb"tintlimb> ")
        return terminal, port

    def test_a_session_goes_on_past_errors_with_editing_and_history(self):
        terminal, port = self.session()
        terminal.type(b"state\r")
        terminal.wait_for(rb"ok joints 90 0 0 tip 475 145 paint off\r\ntintlimb> ")
        terminal.type(b"dnace 1\r")  # a typo: printed, and the prompt comes back
        terminal.wait_for(rb'error unknown: "dnace"\r\ntintlimb> ')
        # The history's last line, mended: up, to its start, the two letters swapped.
        terminal.type(b"\x1b[A\x01\x1b[C\x1b[C\x14\x05\r")
        terminal.wait_for(rb'error unknown: "dance"\r\ntintlimb> ')
        terminal.type(b"\x1b[A\x1b[A\x1b[A\r")  # three lines back: state again
        terminal.wait_for(rb"paint off\r\ntintlimb> ")
        terminal.type(b"   \r# a comment\r")  # nothing sent for these
        terminal.wait_for(rb"# a comment\r\ntintlimb> ")
        terminal.type(b"\x04")  # Ctrl+D ends the session; one answer was an error
        self.assertEqual(terminal.process.wait(timeout=10), 1)
        self.assertEqual(port.lines, ["state", "dnace 1", "dance 1", "state"])

    def test_a_server_that_lets_the_session_go_says_so_before_the_next_command(self):
        terminal, port = self.session()
        terminal.type(b"home\r")
        terminal.wait_for(rb"ok\r\ntintlimb> ")
        port.last_word(b"error interrupted: idle\n")  # while the person is still typing
        terminal.type(b"state\r")
        terminal.wait_for(rb"tintlimb-ctl: the server says: error interrupted: idle\r\n")
        self.assertEqual(terminal.process.wait(timeout=10), 1)
        self.assertEqual(port.lines, ["home"])

    def test_ctrl_c_stops_the_running_command_and_the_session_goes_on(self):
        terminal, port = self.session()
        terminal.type(b"wait 600000\r")
        while not port.lines:
            time.sleep(0.01)
        terminal.type(b"\x03")
        terminal.wait_for(rb"\^Cerror interrupted: stopped\r\nok\r\ntintlimb> ")  # the wait's answer, then the stop's
        terminal.type(b"moveto 500 300\r")
        terminal.wait_for(rb"ok\r\ntintlimb> ")
        terminal.type(b"\x04")
        self.assertEqual(terminal.process.wait(timeout=10), 1)
        self.assertEqual(port.lines, ["wait 600000", "stop", "moveto 500 300"])


def run_ctl(port, *args, script=None):
    return subprocess.run([CTL, "--host", "127.0.0.1", "--port", str(port), *args], input=script,
                          capture_output=True, text=True, timeout=30)


class PipeTest(unittest.TestCase):
    def test_echo_and_keep_going_on_a_script(self):
        script = "paint on\nbogus\n# a comment\nmoveto 1 2\nstate\nzzz 9\nhome\n"
        # (options, standard output, standard error, exit status)
        cases = [
            ((), "ok\nerror unknown: \"bogus\"\n", "-:2: error unknown: \"bogus\"\n", 1),
            (("--keep-going",), "ok\nerror unknown: \"bogus\"\nok\n" + STATE.decode() + "error unknown: \"zzz\"\nok\n",
             "-:2: error unknown: \"bogus\"\n-:6: error unknown: \"zzz\"\n", 1),
            (("--echo", "--keep-going"),
             "tintlimb> paint on\nok\ntintlimb> bogus\nerror unknown: \"bogus\"\ntintlimb> moveto 1 2\nok\n"
             "tintlimb> state\n" + STATE.decode() + "tintlimb> zzz 9\nerror unknown: \"zzz\"\ntintlimb> home\nok\n",
             "-:2: error unknown: \"bogus\"\n-:6: error unknown: \"zzz\"\n", 1),
            (("--echo",), "tintlimb> moveto 1 2\nok\n", "", 0),
        ]
        for options, out, err, status in cases:
            with self.subTest(options=options):
                port = Port(answers)
                self.addCleanup(port.close)
                given = "moveto 1 2\n" if status == 0 else script
                result = run_ctl(port.port, *options, script=given)
                self.assertEqual((result.stdout, result.stderr, result.returncode), (out, err, status))

    def test_watch_prints_the_state_lines_until_the_server_leaves(self):
        lines = b"".join(b"state joints %d 0 0 tip 475 145 paint off\n" % (90 + i) for i in range(3))
        port = Port(lambda line: b"ok\n" + lines if line == "watch" else None)
        self.addCleanup(port.close)
        process = subprocess.Popen([CTL, "--host", "127.0.0.1", "--port", str(port.port), "watch"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        shown = ""
        while shown.count("\n") < 4:
            shown += process.stdout.readline()
        process.terminate()  # a watch goes on until it is interrupted
        process.wait(timeout=10)
        self.assertEqual(shown, "ok\n" + lines.decode())
        self.assertEqual(port.lines, ["watch"])


if __name__ == "__main__":
    unittest.main()
