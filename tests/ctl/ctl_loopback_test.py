"""tintlimb-ctl against a small control port written here: one command and
its answer, a pipelined script with blank and comment lines and its first
error named by line number, the token line sent first from a file and its
secret never shown, and the exit statuses of a refused connection, a lost one
and usage errors."""

import math
import os
import socket
import sys
import subprocess
import tempfile
import threading

from harness import binary, check, free_port, run_cases

CTL = binary("ctl/tintlimb-ctl")
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
SECRET = "correct-horse-battery-staple-42"


def answered(line):
    """The server's rule: no answer for blank and comment lines."""
    text = line[:-1] if line.endswith("\r") else line
    stripped = text.lstrip(" \t")
    return stripped != "" and not stripped.startswith("#")


class FakePort:
    """Takes one controller on a loopback port. Each command line is recorded
    and answered with respond(line); None closes the connection instead.
    With hold=N no answer leaves before N command lines have come, which only
    a controller that sends without waiting for answers can bring about."""

    def __init__(self, respond, hold=0):
        self.respond = respond
        self.hold = hold
        self.lines = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        connection, _ = self.listener.accept()
        with connection:
            pending, held = b"", []
            while True:
                data = connection.recv(65536)
                if not data:
                    return
                pending += data
                *whole, pending = pending.split(b"\n")
                for raw in whole:
                    line = raw.decode("ascii")
                    if not answered(line):
                        continue
                    self.lines.append(line)
                    answer = self.respond(line)
                    if answer is None:
                        connection.sendall("".join(held).encode())
                        return
                    held.append(answer + "\n")
                    if len(self.lines) >= self.hold:
                        connection.sendall("".join(held).encode())
                        held = []

    def close(self):
        self.thread.join(timeout=10)
        self.listener.close()


def example_env(port):
    """The environment an example runs in against this port, with the module from the checkout."""
    return dict(os.environ, PYTHONPATH=os.path.join(EXAMPLES, "..", "python"), TINTLIMB_HOST="127.0.0.1",
                TINTLIMB_PORT=str(port))


def run_ctl(port, *args, script=None, host=("--host", "127.0.0.1")):
    return subprocess.run([CTL, *host, "--port", str(port), *args], input=script, capture_output=True, text=True,
                          timeout=30)


def ok_to_all(line):
    return "ok joints 90 0 0 tip 475 145 paint off" if line == "state" else "ok"


def test_one_command_prints_its_answer_and_its_status_follows_it():
    for words, answer, status in ((["state"], "ok joints 90 0 0 tip 475 145 paint off", 0),
                                  (["turn", "1", "-30"], "ok", 0),
                                  (["moveto", "900", "600"], "error unreachable: 900 600", 1)):
        port = FakePort(lambda line, answer=answer: answer)
        # The default host, localhost: every address is tried until 127.0.0.1 answers.
        result = run_ctl(port.port, *words, host=())
        port.close()
        check(port.lines == [" ".join(words)], f"{words}: the server got {port.lines}")
        check((result.returncode, result.stdout, result.stderr) == (status, answer + "\n", ""), f"{words}: {result!r}")


def test_script_is_pipelined_and_its_first_error_is_named_by_line_number():
    script = ("# a square\n"          # 1
              "paint on\n"            # 2
              "\n"                    # 3
              "  \t\n"                # 4
              "path 400,200 500,200\r\n"  # 5
              "   # the far side\n"   # 6
              "path 500,300 400,300\n"    # 7
              "paint off\n"           # 8
              "home")                 # 9, no line feed
    commands = ["paint on", "path 400,200 500,200\r", "path 500,300 400,300", "paint off", "home"]

    port = FakePort(ok_to_all, hold=len(commands))
    result = run_ctl(port.port, script=script)
    port.close()
    check(port.lines == commands, f"the server got {port.lines}")
    check((result.returncode, result.stdout, result.stderr) == (0, "ok\n" * 5, ""), f"all ok: {result!r}")

    port = FakePort(lambda line: "error unreachable: 500 300" if line.startswith("path 500") else "ok",
                    hold=len(commands))
    result = run_ctl(port.port, script=script)
    port.close()
    check(result.returncode == 1, f"error: status {result.returncode}")
    check(result.stdout == "ok\nok\nerror unreachable: 500 300\n", f"error: {result.stdout!r}")
    check(result.stderr == "-:7: error unreachable: 500 300\n", f"error: {result.stderr!r}")


def test_long_script_never_deadlocks_with_long_answers():
    # Several megabytes of answers while the script is still being sent: a
    # controller that read nothing until it had sent everything would leave
    # both ends blocked on full socket buffers.
    count = 20000
    port = FakePort(lambda line: "ok " + "x" * 500)
    result = run_ctl(port.port, script="state\n" * count)
    port.close()
    check(result.returncode == 0 and result.stderr == "", f"status {result.returncode}: {result.stderr!r}")
    check(result.stdout == ("ok " + "x" * 500 + "\n") * count, f"{len(result.stdout)} bytes of answers")


def test_token_line_goes_first_and_the_secret_is_never_shown():
    with tempfile.TemporaryDirectory() as folder:
        token_file = os.path.join(folder, "token")
        with open(token_file, "w") as f:
            f.write(SECRET + "\nnot part of it\n")

        port = FakePort(ok_to_all)
        result = run_ctl(port.port, "--token-file", token_file, "state")
        port.close()
        check(port.lines == [f"token {SECRET}", "state"], f"the server got {port.lines}")
        check((result.returncode, result.stdout, result.stderr)
              == (0, "ok joints 90 0 0 tip 475 145 paint off\n", ""), f"accepted: {result!r}")

        def deny(line):
            return "error denied" if line.startswith("token ") else None
        port = FakePort(deny)
        result = run_ctl(port.port, f"--token-file={token_file}", script="state\nhome\n")
        port.close()
        check(result.returncode == 1, f"denied: status {result.returncode}")
        check((result.stdout, result.stderr) == ("", "tintlimb-ctl: refused: error denied\n"), f"denied: {result!r}")

        for content, reason in (("short\n", "its first line must hold the secret"),
                                ("x" * 300 + "\n", "its first line must hold the secret"),
                                (None, "No such file or directory")):
            path = os.path.join(folder, "bad")
            if content is None:
                os.remove(path)
            else:
                with open(path, "w") as f:
                    f.write(content)
            result = run_ctl(free_port(), "--token-file", path, "state")
            check(result.returncode == 2 and result.stdout == "", f"{reason}: {result!r}")
            check(result.stderr.startswith("tintlimb-ctl: ") and reason in result.stderr
                  and result.stderr.count("\n") == 1, f"{reason}: {result.stderr!r}")
            if content:
                check(content.strip() not in result.stderr, f"the file's line was shown: {result.stderr!r}")


def test_no_server_and_a_lost_connection_give_status_3():
    port = free_port()
    for args, script in ((["state"], None), ([], "state\n")):
        result = run_ctl(port, *args, script=script)
        check(result.returncode == 3 and result.stdout == "", f"{args}: {result!r}")
        check(result.stderr == f"tintlimb-ctl: cannot connect to 127.0.0.1 port {port}: Connection refused\n",
              f"{args}: {result.stderr!r}")

    fake = FakePort(lambda line: None if line == "home" else "ok")
    result = run_ctl(fake.port, script="paint on\n# comment\nhome\nstate\n")
    fake.close()
    check((result.returncode, result.stdout) == (3, "ok\n"), f"lost: {result!r}")
    check(result.stderr == "tintlimb-ctl: the server closed the connection before answering line 3\n",
          f"lost: {result.stderr!r}")


def test_usage_errors_give_status_2_before_connecting():
    usage = subprocess.run([CTL, "--help"], capture_output=True, text=True).stdout
    for args, reason in ((["--port", "0", "state"], "--port needs a number from 1 to 65535, not '0'"),
                         (["--bogus", "state"], "unknown option '--bogus'"),
                         (["--host"], "option '--host' needs a value"),
                         (["#", "note"], "the command is blank or a comment, which the server does not answer"),
                         (["state\nhome"], "a command's words may not hold a line break")):
        result = subprocess.run([CTL, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
        check((result.returncode, result.stdout) == (2, ""), f"{args}: {result!r}")
        check(result.stderr == f"tintlimb-ctl: {reason}\n{usage}", f"{args}: {result.stderr!r}")


def within_reach(line):
    """ok for a move whose points are all within the arm's reach (at most 325
    pixels from joint 1 at (475, 470), not below its row), as the server judges."""
    words = line.split()
    points = []
    if words[0] == "moveto":
        points = [(float(words[1]), float(words[2]))]
    elif words[0] == "path":
        points = [tuple(float(v) for v in word.split(",")) for word in words[1:]]
    for x, y in points:
        if math.hypot(x - 475, y - 470) > 325 or y > 470:
            return f"error unreachable: {x} {y}"
    return "ok"


def test_examples_run_to_their_end_within_reach():
    with open(os.path.join(EXAMPLES, "square.txt")) as script:
        port = FakePort(within_reach)
        result = subprocess.run([CTL, "--port", str(port.port)], stdin=script, capture_output=True, text=True,
                                timeout=30)
        port.close()
    check(result.returncode == 0 and result.stderr == "", f"square.txt: {result!r}")
    check(any(line.startswith("path") for line in port.lines) and "paint on" in port.lines,
          f"square.txt paints nothing: {port.lines}")

    port = FakePort(within_reach)
    result = subprocess.run([sys.executable, os.path.join(EXAMPLES, "draw_flower.py")], capture_output=True, text=True,
                            timeout=30, env=example_env(port.port))
    port.close()
    check(result.returncode == 0 and result.stderr == "", f"draw_flower.py: {result!r}")
    check(port.lines[-1] == "home" and any(len(line.split()) > 100 for line in port.lines),
          f"draw_flower.py: {[line[:30] for line in port.lines]}")

    port = FakePort(lambda line: "error interrupted: stopped" if line.startswith("path") else "ok")
    result = subprocess.run([sys.executable, os.path.join(EXAMPLES, "draw_flower.py")], capture_output=True, text=True,
                            timeout=30, env=example_env(port.port))
    port.close()
    check(result.returncode == 1 and "error interrupted: stopped" in result.stderr, f"draw_flower.py: {result!r}")


if __name__ == "__main__":
    run_cases([
        test_one_command_prints_its_answer_and_its_status_follows_it,
        test_script_is_pipelined_and_its_first_error_is_named_by_line_number,
        test_long_script_never_deadlocks_with_long_answers,
        test_token_line_goes_first_and_the_secret_is_never_shown,
        test_no_server_and_a_lost_connection_give_status_3,
        test_usage_errors_give_status_2_before_connecting,
        test_examples_run_to_their_end_within_reach,
    ])
