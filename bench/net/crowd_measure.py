"""Measures tintlimb-server --share with a crowd of raw viewers in Xvfb.

    TINTLIMB_BIN=build TINTLIMB_ASSETS=assets python3 bench/net/crowd_measure.py VIEWERS [MOVES] [RUNS]

VIEWERS raw viewers (bench/net/crowd_observer: one epoll loop, each viewer
from its own loopback address, each saying "tintlimb hello 3") watch while a
fast painted drag of MOVES pointer motions (one xdotool run) goes over the
canvas. For each state the server queued, the time from its echo on the
server's console to the moment each viewer had read its message. Prints, per
run: the latency over every viewer and state (median, 95th percentile,
maximum), the network thread's CPU time and share of a core from the drag's
start until the last viewer had the last state, the writes the server made
(its "Sent" lines) and the CPU time per write, and whether every viewer got
the very same bytes. TINTLIMB_SERVER names another server binary (to compare
builds). The soft descriptor limit is raised to the hard one, for the
server and the observer both."""

import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "gui"))
from harness import Failure, Program, Xvfb, asset_dir, binary, click, find_window  # noqa: E402
from share_measure import PAINT, MESSAGE, fast_drag  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def thread_cpu(pid):
    """CPU seconds of each thread of the process, by thread id: the scheduler's
    count in nanoseconds where the kernel keeps it, else user and system time
    in clock ticks."""
    times = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as schedstat:
                times[int(tid)] = int(schedstat.read().split()[0]) / 1e9
        except OSError:
            try:
                with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                times[int(tid)] = (int(fields[11]) + int(fields[12])) / TICKS
            except OSError:
                pass
    return times


class Observer:
    def __init__(self, port, count):
        self.process = subprocess.Popen([binary("bench/net/crowd_observer"), str(port), str(count)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("connected"):
            raise SystemExit(f"the observer could not connect its viewers: {line!r}")

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().split()

    def close(self):
        self.process.kill()
        self.process.wait()


def one_run(viewers, moves):
    with Xvfb(1000, 800) as x:
        cwd = asset_dir(with_pictures=False)
        server_binary = os.environ.get("TINTLIMB_SERVER", binary("server/tintlimb-server"))
        # Below the ephemeral range, where the crowd's own ports (and those
        # of the last run, lingering) cannot be in the way.
        for attempt in range(10):
            port = random.randrange(20000, 32000)
            argv = [server_binary, "--share", "--port", str(port), "--max-viewers", str(max(16, viewers))]
            server = Program(x, argv, cwd=cwd)
            try:
                server.wait_for(r"Viewers may join on ", timeout=20)
                break
            except Failure:
                server.kill()
        else:
            raise SystemExit("no port to listen on")
        wid = find_window(x, server.pid, "Tintlimb 3.0 Server")
        click(x, wid, *PAINT)
        server.wait_for(r"Begin painting\n")
        observer = Observer(port, viewers)
        deadline = time.monotonic() + 60
        while server.output().count("said hello\n") < viewers:
            if time.monotonic() > deadline:
                raise SystemExit("not every viewer said hello")
            time.sleep(0.1)
        time.sleep(1.0)
        observer.ask("mark")
        server_mark = server.mark()
        cpu_before = thread_cpu(server.pid)
        started = time.monotonic()
        fast_drag(x, wid, moves)
        # Until every viewer has every state queued so far, and nothing new
        # was queued for a second.
        done_at = cpu_done = None
        while True:
            queued = len(MESSAGE.findall(server.output(), server_mark))
            if int(observer.ask("least")[1]) < queued:
                done_at = None
                time.sleep(0.05)
            elif done_at is None:
                done_at, cpu_done, done_queued = time.monotonic(), thread_cpu(server.pid), queued
                time.sleep(1.0)
            elif queued == done_queued:
                break
            else:
                done_at = None
            if time.monotonic() - started > 300:
                raise SystemExit("the viewers did not get every state")
        out = server.output()
        echoes = [server.arrival_time(m.end() - 1) for m in MESSAGE.finditer(out, server_mark)]
        writes = out.count("Sent ", server_mark)
        dump = os.path.join(tempfile.mkdtemp(prefix="tintlimb-crowd-"), "times")
        observer.ask(f"dump {dump}")
        closed = int(observer.ask("least")[3])
        observer.close()
        server.kill()

    hashes, lags, medians = set(), [], []
    with open(dump) as lines:
        for line in lines:
            fields = line.split()
            hashes.add(fields[0])
            got = [float(t) for t in fields[2:]]
            mine = [(g - s) * 1000 for g, s in zip(got, echoes)]
            lags += mine
            medians.append(statistics.median(mine))
    lags.sort()
    spent = {tid: cpu_done.get(tid, 0) - cpu_before.get(tid, 0) for tid in cpu_done}
    network = max((t for t in spent if t != server.pid), key=lambda t: spent[t])
    active = done_at - started
    return {
        "states": len(echoes), "median": statistics.median(lags), "p95": lags[int(0.95 * (len(lags) - 1))],
        "max": lags[-1], "viewer_medians": (min(medians), max(medians)), "net_cpu": spent[network],
        "share": spent[network] / active, "writes": writes, "us_per_write": spent[network] / max(1, writes) * 1e6,
        "streams": len(hashes), "closed": closed, "active": active, "main_cpu": spent.get(server.pid, 0),
        "threads": sorted((round(v, 2) for v in spent.values()), reverse=True),
    }


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    viewers = int(sys.argv[1])
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    moves = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    with open("/proc/loadavg") as load:
        print(f"{viewers} viewers, drag of {moves} motions, load {load.read().split()[0]}", flush=True)
    for _ in range(runs):
        r = one_run(viewers, moves)
        print(f"{r['states']} states; echo -> viewer {r['median']:.1f} / {r['p95']:.1f} / {r['max']:.1f} ms "
              f"(per-viewer medians {r['viewer_medians'][0]:.1f}..{r['viewer_medians'][1]:.1f}); "
              f"network thread {r['net_cpu']:.2f} s over {r['active']:.2f} s = {r['share']:.2f} of a core, "
              f"{r['writes']} writes, {r['us_per_write']:.1f} us/write; window thread {r['main_cpu']:.2f} s; "
              f"{r['streams']} distinct stream(s), {r['closed']} closed; every thread {r['threads']}", flush=True)


if __name__ == "__main__":
    main()
