"""A real mosquitto for the tests, on a loopback port of its own, and a
filtering link between a subscriber and it that can drop one live message."""

import os
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from harness import Failure, free_port, wait_listening

# Debian's broker lives in /usr/sbin, which a user's PATH may lack.
MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"


class Broker:
    """mosquitto on 127.0.0.1:PORT (a free port unless told), anonymous, no
    persistence: a restart forgets every retained message, as a broker that
    crashed would. With websocket_port, also a WebSocket listener."""

    def __init__(self, port=None, websocket_port=None):
        self.port = port or free_port()
        self.websocket_port = websocket_port
        self.folder = tempfile.mkdtemp(prefix="tintlimb-broker-")
        config = [f"listener {self.port} 127.0.0.1", "allow_anonymous true", "persistence false"]
        if websocket_port:
            # Without a socket domain, Debian's mosquitto 2.0.11 puts a
            # WebSocket listener on every address, whatever address it names.
            config += [f"listener {websocket_port} 127.0.0.1", "protocol websockets", "socket_domain ipv4"]
        self.config = os.path.join(self.folder, "mosquitto.conf")
        with open(self.config, "w") as file:
            file.write("\n".join(config) + "\n")
        self.process = None
        self.start()

    def start(self):
        self.log = open(os.path.join(self.folder, "broker.log"), "ab")
        self.process = subprocess.Popen([MOSQUITTO, "-c", self.config], stdout=self.log, stderr=self.log)
        try:
            wait_listening(self.port)
            if self.websocket_port:
                wait_listening(self.websocket_port)
        except Failure:
            self.kill()  # a broker that never listened is not left behind
            raise

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()

    def restart(self):
        self.kill()
        self.start()

    def url(self, port=None):
        return f"mqtt://127.0.0.1:{port or self.port}"

    def close(self):
        self.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def remaining_length(data, start):
    """The Remaining Length of an MQTT fixed header at data[start], and where
    the variable header begins; None while incomplete."""
    value, shift, i = 0, 0, start + 1
    while i < len(data):
        byte = data[i]
        value |= (byte & 0x7F) << shift
        i += 1
        if not byte & 0x80:
            return value, i
        shift += 7
        if shift > 21:
            raise Failure("a malformed MQTT packet")
    return None


class DroppingLink:
    """A TCP link from a local port to the broker that passes everything, but
    drops the PUBLISH packets towards the subscriber whose topic ends in
    `suffix` and for which drop(payload) says so (each call sees one)."""

    def __init__(self, broker_port, suffix, drop):
        self.broker_port, self.suffix, self.drop = broker_port, suffix.encode(), drop
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.dropped = []
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.closed:
            try:
                downstream, _ = self.listener.accept()
            except OSError:
                return
            upstream = socket.create_connection(("127.0.0.1", self.broker_port))
            threading.Thread(target=self._pump, args=(downstream, upstream), daemon=True).start()

    def _filtered(self, packet):
        if packet[0] >> 4 != 3:  # not a PUBLISH
            return packet
        _, header_end = remaining_length(packet, 0)
        topic_length = int.from_bytes(packet[header_end:header_end + 2], "big")
        topic = packet[header_end + 2:header_end + 2 + topic_length]
        body = header_end + 2 + topic_length + (2 if (packet[0] >> 1) & 3 else 0)
        if topic.endswith(self.suffix) and self.drop(bytes(packet[body:])):
            self.dropped.append(bytes(packet[body:]))
            return b""
        return packet

    def _pump(self, downstream, upstream):
        pending = bytearray()
        sockets = [downstream, upstream]
        try:
            while not self.closed:
                readable, _, _ = select.select(sockets, [], [], 0.5)
                for s in readable:
                    chunk = s.recv(65536)
                    if not chunk:
                        return
                    if s is downstream:
                        upstream.sendall(chunk)
                        continue
                    pending.extend(chunk)
                    while pending:
                        found = remaining_length(pending, 0)
                        if not found or len(pending) < found[1] + found[0]:
                            break
                        end = found[1] + found[0]
                        downstream.sendall(self._filtered(pending[:end]))
                        del pending[:end]
        except OSError:
            pass
        finally:
            downstream.close()
            upstream.close()

    def close(self):
        self.closed = True
        self.listener.close()


def wait_until(condition, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting until {what}")
        time.sleep(0.1)
