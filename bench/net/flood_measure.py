"""Measures tintlimb-server under floods of idle connections, in Xvfb.

    PYTHONPATH=tests/gui python3 bench/net/flood_measure.py build/server/tintlimb-server [ASSETS]

Prints the CPU-seconds the server spends in 3 s while 100 idle connections
from 100 addresses hold it at its descriptor limit (64, soft and hard), to the
web port and to the viewers' port; then the console lines for 64 connections
from 4 addresses that fill --max-viewers, 2,000 more from 200 addresses beyond
it, and all of them closed. Any build of the server may be measured, so that
two can be compared."""
import os, sys, time, socket, subprocess, resource
from harness import Xvfb, find_window, free_port
server_bin = os.path.abspath(sys.argv[1])
assets = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "assets")
_s, _h = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (_h, _h))

def cpu(pid):
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")

def start(x, limit, out):
    port, web = free_port(), free_port()
    p = subprocess.Popen(["prlimit", f"--nofile={limit}:{limit}", "--", server_bin, "--share", "--port", str(port),
                          "--web", str(web)], cwd=assets, env=x.env, stdout=out, stderr=subprocess.DEVNULL)
    find_window(x, p.pid, "Tintlimb 3.0 Server")
    return p, port, web

def conns(port, n, src="127.0.0.1"):
    ps = []
    for _ in range(n):
        s = socket.socket(); s.bind((src, 0)); s.setblocking(False); s.connect_ex(("127.0.0.1", port)); ps.append(s)
    return ps

lines_path = f"/tmp/flood_measure_{os.getpid()}.txt"
with Xvfb() as x:
    for which, limit in (("web", 64), ("viewer", 64)):
        p, port, web = start(x, limit, subprocess.DEVNULL)
        # Soft and hard alike: a server may raise its soft limit to the hard one.
        peers = [s for i in range(100) for s in conns(web if which == "web" else port, 1, f"127.0.3.{i+1}")]
        time.sleep(1.0)
        c = cpu(p.pid); time.sleep(3.0)
        print(f"{which} port, 100 idle connections from 100 addresses, limit 64: {cpu(p.pid) - c:.2f} CPU-seconds in 3 s")
        for s in peers: s.close()
        p.kill(); p.wait()
    out = open(lines_path, "wb")
    p, port, web = start(x, 4096, out)
    time.sleep(0.5)
    base = open(lines_path).read().count("\n")
    holders = conns(port, 16, "127.0.1.1") + conns(port, 16, "127.0.1.2") + conns(port, 16, "127.0.1.3") + conns(port, 16, "127.0.1.4")
    time.sleep(1.0)
    flood = []
    for i in range(2000):
        flood += conns(port, 1, f"127.0.2.{i % 200 + 1}")
    time.sleep(2.5)
    for s in flood + holders: s.close()
    time.sleep(2.5)
    p.kill(); p.wait(); out.close()
    print(f"console lines for 64 holders + 2,000 beyond --max-viewers, then all closed: {open(lines_path).read().count(chr(10)) - base}")
os.remove(lines_path)
