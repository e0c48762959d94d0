"""Headless Chromium from Debian, driven through its DevTools protocol.

Chromium(...) starts the browser with a fresh profile; open(url) gives a Page
on which JavaScript can be evaluated; every console message, uncaught
exception and browser log entry of a page is kept in page.events."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket  # Debian package python3-websocket

CHROMIUM = os.environ.get("TINTLIMB_CHROMIUM", "chromium")


class Chromium:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="tintlimb-chromium-")
        # The window leaves the page room for its canvas one to one (the page
        # draws at the size it shows, and the tests compare it at 1:1).
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--force-color-profile=srgb", "--window-size=1000,900",
             f"--user-data-dir={self.profile}", "--remote-debugging-port=0", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        seen = b""
        while True:
            line = self.process.stderr.readline()
            seen += line
            found = re.search(rb"DevTools listening on ws://([^/]+)/", line)
            if found:
                self.host = found.group(1).decode()
                break
            if not line or time.monotonic() > deadline:
                raise RuntimeError(f"chromium did not start: {seen.decode(errors='replace')}")
        # Keep draining its standard error so that it never blocks on a full pipe.
        threading.Thread(target=self.process.stderr.read, daemon=True).start()

    def open(self, url):
        request = urllib.request.Request(f"http://{self.host}/json/new?{url}", method="PUT")
        with urllib.request.urlopen(request, timeout=30) as answer:
            target = json.load(answer)
        return Page(target["webSocketDebuggerUrl"])

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Page:
    def __init__(self, debugger_url):
        self.socket = websocket.create_connection(debugger_url, timeout=60, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Page.enable")

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_until(self, expression, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {expression}")
            time.sleep(0.05)

    def canvas_rgb(self, element_id="canvas"):
        """The canvas's pixels as (width, height, RGB bytes)."""
        encoded = self.evaluate(f"""(() => {{
            const c = document.getElementById('{element_id}');
            const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const rgb = new Uint8Array(c.width * c.height * 3);
            for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {{
              rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
            }}
            let text = '';
            for (let i = 0; i < rgb.length; i += 32768)
              text += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));
            return [c.width, c.height, btoa(text)];
        }})()""")
        return encoded[0], encoded[1], base64.b64decode(encoded[2])

    def screenshot_png(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    def errors(self):
        """Console errors, uncaught exceptions and error log entries seen so far."""
        found = []
        for event in self.events:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append(("exception", params["exceptionDetails"].get("text", "")))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append(("console", str(params.get("args"))))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                found.append((params["entry"].get("source"), params["entry"].get("text", "")))
        return found

    def close(self):
        self.socket.close()
