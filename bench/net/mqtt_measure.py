"""Measures the live arm through MQTT brokers beside the server's own viewers.

    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/net/mqtt_measure.py MODE SUBSCRIBERS [MOVES] [RUNS]

MODE is "direct" (raw viewers of the server itself, bench/net/crowd_observer,
as crowd_measure.py has them), "broker" (bench/net/mqtt_observer subscribed
to one mosquitto that tintlimb-server --mqtt publishes to) or "bridged" (the
subscribers on a second mosquitto, bridged to the first). While SUBSCRIBERS
watch, a fast painted drag of MOVES pointer motions goes over the canvas. For
each state, the time from its echo on the server's console to the moment
each subscriber had it: median, 95th percentile and worst over every
subscriber and state; whether every subscriber got the very same items; the
CPU the server took (every thread) and the brokers took, from the drag's
start until the last subscriber had the last state. The server publishes
to the first broker in every mode, so that the server's side is the same."""

import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "gui"))
from harness import Failure, Program, Xvfb, asset_dir, binary, click, find_window, free_port, wait_listening  # noqa
from share_measure import PAINT, MESSAGE, fast_drag  # noqa: E402
from crowd_measure import thread_cpu  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
NAME = "bench"


def process_cpu(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def start_broker(folder, port, bridge_to=None):
    lines = [f"listener {port} 127.0.0.1", "allow_anonymous true", "persistence false", "max_connections -1",
             "set_tcp_nodelay true"]
    if bridge_to:
        lines += ["connection campus", f"address 127.0.0.1:{bridge_to}", "topic tintlimb/# in 0",
                  "cleansession true", "try_private true"]
    config = os.path.join(folder, f"mosquitto-{port}.conf")
    with open(config, "w") as file:
        file.write("\n".join(lines) + "\n")
    log = open(os.path.join(folder, f"mosquitto-{port}.log"), "w")
    process = subprocess.Popen([shutil.which("mosquitto") or "/usr/sbin/mosquitto", "-c", config], stdout=log,
                               stderr=log)
    wait_listening(port)
    return process


class Observer:
    def __init__(self, argv):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("connected"):
            raise SystemExit(f"the observer could not connect: {line!r}")

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().split()

    def close(self):
        self.process.kill()
        self.process.wait()


def one_run(mode, count, moves):
    folder = tempfile.mkdtemp(prefix="tintlimb-mqtt-bench-")
    brokers = []
    with Xvfb(1000, 800) as x:
        first = free_port()
        brokers.append(start_broker(folder, first))
        if mode == "bridged":
            second = free_port()
            brokers.append(start_broker(folder, second, bridge_to=first))
            time.sleep(1.0)  # the bridge's session
        cwd = asset_dir(with_pictures=False)
        port = random.randrange(20000, 32000)
        argv = [binary("server/tintlimb-server"), "--share", "--port", str(port), "--max-viewers",
                str(max(16, min(count, 1000))), "--max-per-address", "1000", "--mqtt",
                f"mqtt://127.0.0.1:{first}", "--mqtt-name", NAME]
        server = Program(x, argv, cwd=cwd)
        server.wait_for(r"Publishing to the MQTT broker")
        wid = find_window(x, server.pid, "Tintlimb 3.0 Server")
        click(x, wid, *PAINT)
        server.wait_for(r"Begin painting\n")
        if mode == "direct":
            observer = Observer([binary("bench/net/crowd_observer"), str(port), str(count)])
        else:
            observer = Observer([binary("bench/net/mqtt_observer"), str(second if mode == "bridged" else first),
                                 str(count), NAME])
        time.sleep(1.0)
        observer.ask("mark")
        server_mark = server.mark()
        cpu_before = sum(thread_cpu(server.pid).values())
        brokers_before = [process_cpu(b.pid) for b in brokers]
        started = time.monotonic()
        fast_drag(x, wid, moves)
        done_at = None
        while True:
            queued = len(MESSAGE.findall(server.output(), server_mark))
            if int(observer.ask("least")[1]) < queued:
                done_at = None
                time.sleep(0.05)
            elif done_at is None:
                done_at, done_queued = time.monotonic(), queued
                cpu_done = sum(thread_cpu(server.pid).values())
                brokers_done = [process_cpu(b.pid) for b in brokers]
                time.sleep(1.0)
            elif queued == done_queued:
                break
            else:
                done_at = None
            if time.monotonic() - started > 300:
                raise SystemExit("the subscribers did not get every state")
        out = server.output()
        echoes = [server.arrival_time(m.end() - 1) for m in MESSAGE.finditer(out, server_mark)]
        dump = os.path.join(folder, "times")
        observer.ask(f"dump {dump}")
        closed = int(observer.ask("least")[3])
        observer.close()
        server.kill()
        for b in brokers:
            b.kill()
            b.wait()
    hashes, lags = set(), []
    with open(dump) as lines:
        for line in lines:
            fields = line.split()
            hashes.add(fields[0])
            lags += [(float(g) - s) * 1000 for g, s in zip(fields[2:], echoes)]
    lags.sort()
    active = done_at - started
    return {"states": len(echoes), "median": statistics.median(lags), "p95": lags[int(0.95 * (len(lags) - 1))],
            "max": lags[-1], "server_cpu": cpu_done - cpu_before, "active": active,
            "brokers_cpu": [round(d - b, 2) for d, b in zip(brokers_done, brokers_before)], "streams": len(hashes),
            "closed": closed}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("direct", "broker", "bridged"):
        raise SystemExit(__doc__)
    mode, count = sys.argv[1], int(sys.argv[2])
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    moves = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    with open("/proc/loadavg") as load:
        print(f"{mode}: {count} subscribers, drag of {moves} motions, load {load.read().split()[0]}", flush=True)
    for _ in range(runs):
        r = one_run(mode, count, moves)
        print(f"{r['states']} states; echo -> subscriber {r['median']:.1f} / {r['p95']:.1f} / {r['max']:.1f} ms; "
              f"server {r['server_cpu']:.2f} s CPU over {r['active']:.2f} s; brokers {r['brokers_cpu']} s CPU; "
              f"{r['streams']} distinct stream(s), {r['closed']} closed", flush=True)


if __name__ == "__main__":
    main()
