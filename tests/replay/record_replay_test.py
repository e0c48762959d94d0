"""Record and replay end to end: a client records what the real server sends,
tintlimb-replay plays the file to a second client, and the second client
applies the same states and ends with the same picture. Bad lines in a
recording are reported by number and skipped; a recording never overwrites a
file unless forced."""

import os
import re
import shutil
import socket
import subprocess
import time

from harness import (ASSETS, Program, Xvfb, asset_dir, binary, check, click, close_pair, close_window, connect_tcp,
                     find_window, linked_pair, move, pixels_differing, press, release, run_cases, screenshot,
                     wait_listening, wait_until_quiet)

CLIENT = "client/tintlimb-client"
REPLAY = "replay/tintlimb-replay"


def applied(output):
    return re.findall(r"Double test: ([^\n]*)\n", output)


def shared_cwd():
    """A working directory where both clients show the same picture."""
    cwd = asset_dir()
    shutil.copy(os.path.join(ASSETS, "background.png"), os.path.join(cwd, "background2.png"))
    return cwd


def drive_server(xvfb, server, wid):
    """Joint turns, a painted drag and a jog: a mix of every kind of move."""
    def step(where, line):
        mark = server.mark()
        click(xvfb, wid, *where)
        server.wait_for(line, since=mark)
    step((325, 630), r"Sent \d+ bytes\n")          # J1 -
    step((490, 580), r"Begin painting\n")           # Paint
    mark = server.mark()
    press(xvfb, wid, 575, 270)
    server.wait_for(r"added in moving\n", since=mark)
    for px in range(585, 700, 12):
        mark = server.mark()
        move(xvfb, wid, px, 260 + (px % 17))
        server.wait_for(r"added in moving\n", since=mark)
    release(xvfb, wid, 697, 270)
    step((375, 570), r"Sent \d+ bytes\n")          # J3 +
    step((590, 600), r"Sent \d+ bytes\n")          # Left


def wait_applied(program, count, timeout=10.0):
    deadline = time.monotonic() + timeout
    while len(applied(program.output())) < count:
        check(time.monotonic() < deadline, f"applied {len(applied(program.output()))} of {count}")
        time.sleep(0.05)


def record_session(xvfb, cwd, record_path):
    """Returns (applied states, final picture) of the recording client."""
    client_argv = [os.path.abspath(binary(CLIENT)), "--record", record_path, "localhost"]
    with linked_pair(xvfb, cwd, client_argv=client_argv) as pair:
        drive_server(xvfb, pair.server, pair.server_wid)
        time.sleep(0.3)
        wait_applied(pair.client, pair.server.output().count("Sent "))
        pictures = []
        close_pair(xvfb, pair, lambda: pictures.append(screenshot(xvfb, pair.client_wid)))
        return applied(pair.client.output()), pictures[0]


def replay_session(xvfb, cwd, record_path, *options):
    """Returns (applied states, final picture, replay's stdout, its stderr)."""
    started = time.monotonic()
    with Program(xvfb, [os.path.abspath(binary(REPLAY)), *options, record_path], cwd=cwd) as replay:
        wait_listening(27015)
        with Program(xvfb, [os.path.abspath(binary(CLIENT)), "localhost"], cwd=cwd) as client:
            wid = find_window(xvfb, client.pid, "Tintlimb 3.0 Client")
            check(replay.wait_exit(60) == 0, f"replay exit status: {replay.output()!r} {replay.errors()!r}")
            client.wait_for(r"Bytes received: 0\n")
            picture = screenshot(xvfb, wid)
            close_window(xvfb, wid)
            check(client.wait_exit(10) == 0, "replaying client exit status")
            return applied(client.output()), picture, replay.output(), replay.errors(), time.monotonic() - started


def test_a_recorded_session_replays_to_the_same_states_and_picture():
    cwd = shared_cwd()
    record_path = os.path.join(cwd, "session.txt")
    with Xvfb(width=1940, height=740) as x:
        states, picture = record_session(x, cwd, record_path)
        with open(record_path) as f:
            lines = f.read().splitlines()
        check(len(lines) == len(states) and len(states) > 10, f"{len(lines)} lines for {len(states)} states")
        times = [int(line.split(" ", 1)[0]) for line in lines]
        check(times == sorted(times), "times run forward")

        replayed, replayed_picture, out, err, took = replay_session(x, cwd, record_path, "--speed", "4")
        check(replayed == states, f"replayed states differ:\n{replayed}\n{states}")
        check(replayed_picture.data == picture.data, "the replayed picture differs from the recorded one")
        check(err == "", f"replay complained: {err!r}")
        check(out.endswith(f"Replay finished: {len(states)} messages\n"), out)
        check(took >= times[-1] / 4 / 1000, f"a {times[-1]} ms session at speed 4 took only {took:.2f} s")


def test_bad_lines_are_skipped_with_their_numbers():
    cwd = shared_cwd()
    path = os.path.join(cwd, "damaged.txt")
    with open(path, "w") as f:
        f.write("0 0 91 0 0 0 \nnot a recorded message\n40 0 92 0 0 1 \n80 0 93 0")
    with Xvfb() as x:
        replayed, _, out, err, _ = replay_session(x, cwd, path)
    check(replayed == ["0 91 0 0 0", "0 92 0 0 1"], f"applied {replayed}")
    check(err == f"{path}:2: skipped: no time in milliseconds\n"
                 f"{path}:4: skipped: the last line has no line end (cut short)\n", err)
    check(out.startswith("Replaying 2 messages; waiting for a client on port 27015\n"), out)


def test_a_recording_never_overwrites_a_file_unless_forced():
    cwd = asset_dir()
    path = os.path.join(cwd, "kept.txt")
    with open(path, "w") as f:
        f.write("an older session\n")
    result = subprocess.run([os.path.abspath(binary(CLIENT)), "--record", path, "localhost"], cwd=cwd,
                            capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
    check(result.returncode == 1, f"status {result.returncode}")
    check(result.stderr == f"tintlimb-client: cannot record to {path}: the file exists (give --force to "
                           f"overwrite it)\n", result.stderr)
    check(result.stdout == "", f"it must stop before connecting: {result.stdout!r}")
    with open(path) as f:
        check(f.read() == "an older session\n", "the file was touched")

    # Forced, the file is started afresh (the connection then fails: no server).
    result = subprocess.run([os.path.abspath(binary(CLIENT)), "--force", "--record", path, "localhost"], cwd=cwd,
                            capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
    check(result.stdout == "Unable to connect to server!\n", result.stdout)
    with open(path) as f:
        check(f.read() == "", "forced: the old session is gone")

    result = subprocess.run([os.path.abspath(binary(CLIENT)), "--force", "localhost"], cwd=cwd,
                            capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
    check(result.returncode == 2 and result.stderr.startswith("tintlimb-client: --force goes with --record\n"),
          f"--force alone: {result.returncode} {result.stderr!r}")


def catch_up_stream():
    """What a new server sends a viewer that joins late: every dot of its
    picture (a filled patch and a ring), a pose, then live moves with the
    dots they painted, some of which the viewer already has."""
    dots = [(300 + 3 * i, 150 + 2 * j) for i in range(40) for j in range(30)]
    dots += [(600 + i, 300 + (i * i) % 50) for i in range(150)]
    catch_up = "".join(f"@{x},{y} " for x, y in dots) + "0 120.5 -40.25 -20 0 "
    live = ["0 91 0 0 1 @458,140 ", "0 92 0 0 1 @441,140 @300,150 ", "0 93.75 -3 1e-05 0 "]
    token_dots = set(dots) | {(458, 140), (441, 140)}
    return catch_up.encode(), [m.encode() for m in live], len(token_dots)


def record_from_raw_server(xvfb, cwd, record_path):
    """A recording client fed a catch-up and live moves by a raw server:
    (its output, its final picture)."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 27015))
    listener.listen(1)
    catch_up, live, _ = catch_up_stream()
    try:
        argv = [os.path.abspath(binary(CLIENT)), "--record", record_path, "localhost"]
        with Program(xvfb, argv, cwd=cwd) as client:
            listener.settimeout(10)
            conn, _ = listener.accept()
            conn.settimeout(5)
            check(conn.recv(64) == b"tintlimb hello 4\n", "the client said hello")
            wid = find_window(xvfb, client.pid, "Tintlimb 3.0 Client")
            conn.sendall(catch_up[:5000])  # the catch-up in two writes, one cut inside a token
            time.sleep(0.05)
            conn.sendall(catch_up[5000:])
            for message in live:
                time.sleep(0.1)
                conn.sendall(message)
            client.wait_for(r"Double test: 0 93\.75 -3 1e-05 0\n")
            conn.close()
            client.wait_for(r"Bytes received: 0\n")
            wait_until_quiet(client.pid)
            time.sleep(0.3)
            picture = screenshot(xvfb, wid)
            close_window(xvfb, wid)
            check(client.wait_exit(10) == 0, "recording client exit status")
            return client.output(), picture
    finally:
        listener.close()


def test_a_recorded_catch_up_replays_to_the_same_picture():
    cwd = asset_dir(with_pictures=False)
    record_path = os.path.join(cwd, "catch-up.txt")
    _, live, distinct = catch_up_stream()
    with Xvfb() as x:
        output, picture = record_from_raw_server(x, cwd, record_path)
        with open(record_path) as f:
            lines = f.read().splitlines()
        dot_lines = [line.split(" ")[1:-1] for line in lines if re.match(r"\d+ @", line)]
        recorded_dots = sum(len(tokens) for tokens in dot_lines)
        added = sum(int(n) for n in re.findall(r"Picture dots added: (\d+)\n", output))
        check(recorded_dots == added == distinct, f"{recorded_dots} recorded, {added} added, {distinct} sent")
        check(max(len(tokens) for tokens in dot_lines) == 256, "long runs are cut into lines of 256")
        check(len(lines) - len(dot_lines) == 1 + len(live), f"{len(lines) - len(dot_lines)} message lines")

        replayed, replayed_picture, out, err, _ = replay_session(x, cwd, record_path)
        check(err == "", f"replay complained: {err!r}")
        check(out.endswith(f"Replay finished: 4 messages, {recorded_dots} dots\n"), out)
        check(replayed == applied(output), f"replayed {replayed}")
        differ = pixels_differing(picture, replayed_picture)
        check(not differ, f"{len(differ)} pixels differ from the recorded session's, e.g. {differ[:5]}")

        # A client that never says hello gets the messages only.
        with Program(x, [os.path.abspath(binary(REPLAY)), record_path], cwd=cwd) as replay:
            wait_listening(27015)
            peer = connect_tcp()
            try:
                check(replay.wait_exit(20) == 0, f"replay exit status: {replay.output()!r}")
                time.sleep(0.2)
                received = bytes(peer.data())
            finally:
                peer.close()
            check(b"@" not in received and received.count(b" ") == 5 * 4, f"received {received!r}")
            check(f"The client did not say hello: {recorded_dots} recorded dots cannot be sent to it\n"
                  in replay.output(), replay.output())


if __name__ == "__main__":
    run_cases([
        test_a_recorded_session_replays_to_the_same_states_and_picture,
        test_bad_lines_are_skipped_with_their_numbers,
        test_a_recording_never_overwrites_a_file_unless_forced,
        test_a_recorded_catch_up_replays_to_the_same_picture,
    ])
