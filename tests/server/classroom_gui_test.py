"""What a newcomer meets first, with the real programs under Xvfb: the
addresses a sharing server offers to type, the plain lines that say why a
port or a server cannot be used, a client with --reconnect started before its
server, and scripts/run.sh starting the pair on a port of its own, the
client's window beside the server's, pictures saved where it was started."""

import os
import re
import socket
import subprocess
import time

from harness import (Program, Xvfb, asset_dir, binary, check, click, find_window, free_port, run_cases, screenshot,
                     wait_until_quiet, window_origin, window_visible, xdotool)

SERVER_TITLE, CLIENT_TITLE = "Tintlimb 3.0 Server", "Tintlimb 3.0 Client"
J1_MINUS, J2_MINUS, PAINT = (325, 630), (325, 600), (490, 580)
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def server_argv(*options):
    return [os.path.abspath(binary("server/tintlimb-server")), *options]


def client_argv(*options):
    return [os.path.abspath(binary("client/tintlimb-client")), *options]


def run(argv, timeout=10):
    return subprocess.run(argv, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=timeout)


def canvas_rows(xvfb, pid, wid):
    """The canvas rows of a window (0 to 549; the server's buttons lie below)."""
    wait_until_quiet(pid)
    shot = screenshot(xvfb, wid)
    return bytes(shot.data[:550 * shot.width * 3])


def test_a_sharing_server_offers_commands_and_addresses_to_type():
    with Xvfb() as x:
        port, web_port = free_port(), free_port()
        with Program(x, server_argv("--share", "--port", str(port), "--web", str(web_port)), cwd=asset_dir()) as s:
            s.wait_for(r"or open one of these addresses in a browser:\n(    \S+\n)*    http://127\.0\.0\.1:\d+/\n")
            out = s.output()
            commands = re.findall(r"^    (tintlimb-client .*)$", out, re.M)
            urls = re.findall(r"^    (http://\S+)$", out, re.M)
            check(commands[-1] == f"tintlimb-client --port {port} 127.0.0.1", f"commands {commands}")
            check(urls[-1] == f"http://127.0.0.1:{web_port}/", f"addresses {urls}")
            check(len(commands) == len(urls) and not any("[::]" in u or "0.0.0.0" in u for u in urls), out)
            name = socket.gethostname()
            if name not in ("", "localhost"):
                check(commands[0] == f"tintlimb-client --port {port} {name}", f"the machine's name first: {commands}")
            # The offered command works as printed.
            mark = s.mark()
            words = commands[-1].split()
            with Program(x, client_argv(*words[1:]), cwd=asset_dir()) as client:
                s.wait_for(r"said hello\n", since=mark)
                find_window(x, client.pid, CLIENT_TITLE)
        # Bound to one address: only that one is offered.
        with Program(x, server_argv("--share", "--bind", "127.0.0.1", "--port", str(port)), cwd=asset_dir()) as s:
            s.wait_for(r"To watch, run one of these commands:\n    .*\n")
            time.sleep(0.2)
            offered = re.findall(r"^    (.*)$", s.output(), re.M)
            check(offered == [f"tintlimb-client --port {port} 127.0.0.1"], f"with --bind: {offered}")


def test_ports_that_cannot_be_used_say_why():
    port = free_port()
    for args in (["--share", "--port", str(port), "--web", str(port)], ["--share", "--web", "27015"]):
        result = run(server_argv(*args))
        clash = args[2] if args[1] == "--port" else "27015"
        check(result.returncode == 2 and result.stderr.startswith(
            f"tintlimb-server: --web and --port both name port {clash}\nUsage: "), f"{args}: {result!r}")
    with Xvfb() as x, socket.socket() as taken:
        taken.bind(("127.0.0.1", port))
        taken.listen(1)
        hint = f"port {port}: Address already in use: is another server running? try --port\n"
        web_hint = hint.replace("--port", "--web")
        for args, line in ((["--share", "--port", str(port)], f"tintlimb-server: cannot listen on {hint}"),
                           (["--port", str(port)], f"tintlimb-server: cannot take a client on {hint}"),
                           (["--share", "--port", str(free_port()), "--web", str(port)],
                            f"tintlimb-server: cannot serve the web view on {web_hint}")):
            with Program(x, server_argv(*args), cwd=asset_dir()) as s:
                check(s.wait_exit(10) == 1, f"{args}: exit status 1")
                check(s.errors() == line, f"{args}: {s.errors()!r}")
                check(re.search(r"failed with error: |Cannot serve the web view on ", s.output()),
                      f"{args}: the old line stays: {s.output()!r}")
    result = run(client_argv("--port", str(port), "127.0.0.1"))
    check((result.returncode, result.stdout) == (1, "Unable to connect to server!\n"), repr(result))
    check(result.stderr == f"tintlimb-client: cannot connect to 127.0.0.1 port {port}: Connection refused\n",
          repr(result.stderr))
    result = run(client_argv("--reconnect", "no-such-host.invalid"))
    check(result.returncode == 1 and result.stderr.startswith(
        "tintlimb-client: cannot find no-such-host.invalid port 27015: "), f"an unknown name is not waited for: {result!r}")


def test_reconnect_waits_for_a_server_not_up_yet():
    with Xvfb(1940, 760) as x:
        cwd = asset_dir(with_pictures=False)
        port = free_port()
        # The client's window beside the server's, through the environment.
        argv = ["env", "TINTLIMB_WINDOW_POSITION=980,10", *client_argv("--reconnect", "--port", str(port), "127.0.0.1")]
        with Program(x, argv, cwd=cwd) as client:
            client.wait_for(r"Reconnecting to 127\.0\.0\.1 \(attempt 2\)\n")
            check(client.errors() == f"tintlimb-client: cannot connect to 127.0.0.1 port {port}: Connection refused\n",
                  repr(client.errors()))
            cwid = find_window(x, client.pid, CLIENT_TITLE)
            with Program(x, server_argv("--share", "--port", str(port)), cwd=cwd) as server:
                swid = find_window(x, server.pid, SERVER_TITLE)
                (sx, sy), (cx, cy) = window_origin(x, swid), window_origin(x, cwid)
                check(cx == sx + 970 and cy == sy, f"server window at {sx},{sy}, client's at {cx},{cy}")
                server.wait_for(r"said hello\n", timeout=15)
                # Painted, then one move with the brush lifted (the server
                # draws a lowered brush larger than a viewer does).
                for where, expect in ((PAINT, r"Begin painting\n"), (J1_MINUS, r"Sent"), (J2_MINUS, r"Sent"),
                                      (J1_MINUS, r"Sent"), (PAINT, r"End painting\n"), (J2_MINUS, r"Sent")):
                    mark = server.mark()
                    click(x, swid, *where)
                    server.wait_for(expect, since=mark)
                client.wait_for(r"Double test: \S+ \S+ \S+ \S+ 0\n")
                time.sleep(0.5)
                attempts = re.findall(r"\(attempt (\d+)\)", client.output())
                check(attempts == [str(n) for n in range(1, len(attempts) + 1)], f"attempts {attempts}")
                check(canvas_rows(x, client.pid, cwid) == canvas_rows(x, server.pid, swid),
                      "the client's canvas differs from the server's")
                check(window_visible(x, client.pid, CLIENT_TITLE), "the client's window stays")


def run_sh(xvfb, cwd, *args):
    env = dict(xvfb.env, TINTLIMB_RUN_BIN=os.path.abspath(binary(".")))
    return subprocess.Popen(["bash", os.path.join(ROOT, "scripts/run.sh"), *args], cwd=cwd, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def children(pid):
    """The processes pid started (for the clean-up of a failed test)."""
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as listing:
            found += [int(p) for p in listing.read().split()]
    return found


def visible(xvfb, title, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = xdotool(xvfb, "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").split()
        if ids:
            return ids[0]
        time.sleep(0.05)
    raise AssertionError(f"no window {title!r}")


def test_run_sh_starts_the_pair_on_a_port_beside_each_other():
    with Xvfb(1940, 760) as x:
        here = asset_dir(with_pictures=False)  # the user's folder: no pictures in it
        port = free_port()
        script = run_sh(x, here, "--port", str(port))
        try:
            swid, cwid = visible(x, SERVER_TITLE), visible(x, CLIENT_TITLE)
            (sx, sy), (cx, cy) = window_origin(x, swid), window_origin(x, cwid)
            check(cx >= sx + 950 and cy == sy, f"server at {sx},{sy}, client at {cx},{cy}: not beside it")
            # The pictures come from assets/ all the same: the server's canvas
            # equals that of a server started among the pictures.
            time.sleep(0.5)
            shown = screenshot(x, swid)
            with Program(x, server_argv("--share", "--port", str(free_port())), cwd=asset_dir()) as reference:
                rwid = find_window(x, reference.pid, SERVER_TITLE)
                xdotool(x, "windowmove", rwid, 10, 10)
                time.sleep(0.3)
                wait_until_quiet(reference.pid)
                check(screenshot(x, rwid).data[:550 * 950 * 3] == shown.data[:550 * 950 * 3],
                      "run.sh's server shows another background than the pictures'")
            # Ctrl+S in the client saves in the folder run.sh was started from.
            xdotool(x, "windowactivate", "--sync", cwid)
            xdotool(x, "key", "--window", cwid, "ctrl+s")
            deadline = time.monotonic() + 10
            while not [f for f in os.listdir(here) if f.startswith("tintlimb-client-")] and time.monotonic() < deadline:
                time.sleep(0.1)
            saved = [f for f in os.listdir(here) if f.startswith("tintlimb-client-")]
            check(len(saved) == 1 and saved[0].endswith(".png"), f"saved in the start folder: {os.listdir(here)}")
            # Closing the client's window ends it, and run.sh waits for the
            # server; closing the server's ends run.sh.
            xdotool(x, "windowclose", cwid)
            time.sleep(0.5)
            check(script.poll() is None, "run.sh waits for the server")
            xdotool(x, "windowclose", swid)
            check(script.wait(timeout=10) == 0, f"run.sh: status {script.returncode}")
        finally:
            if script.poll() is None:
                for child in children(script.pid):
                    os.kill(child, 9)
                script.kill()
                script.wait()
        for args, message in ((["--port", "0"], "run.sh: --port needs a number from 1 to 65535, not '0'\n"),
                              (["tintlimb-bogus"], "run.sh: unknown program or option: tintlimb-bogus\n")):
            result = run_sh(x, here, *args)
            out, err = result.communicate(timeout=10)
            check(result.returncode == 2 and err.startswith(message), f"{args}: {result.returncode} {err!r}")
        result = run_sh(x, here, "tintlimb-replay", "--help")
        out, err = result.communicate(timeout=10)
        check(result.returncode == 0 and out.startswith("Usage: tintlimb-replay "), f"replay: {out!r} {err!r}")


if __name__ == "__main__":
    run_cases([
        test_a_sharing_server_offers_commands_and_addresses_to_type,
        test_ports_that_cannot_be_used_say_why,
        test_reconnect_waits_for_a_server_not_up_yet,
        test_run_sh_starts_the_pair_on_a_port_beside_each_other,
    ])
