"""One connection to the control port: commands go out under one lock, and a
reader thread sorts the server's lines to the calls waiting for them
(answers in the order sent, "now" answers to the "?" queries, "state" lines
to the watches), checking each strictly."""

import collections
import socket
import threading

from .errors import ConnectionClosed, ProtocolError, copy_of
from .wire import error_for, read_nothing, read_state

# The longest answer line read; the server's longest (help, state) are far shorter.
_LONGEST_ANSWER = 65536


class _Slot:
    """One answer awaited, filled by the reader."""

    __slots__ = ("command", "done", "words", "error")

    def __init__(self, command):
        self.command = command
        self.done = threading.Event()
        self.words = None
        self.error = None

    def result(self):
        self.done.wait()
        if self.error is not None:
            raise self.error
        return self.words


def _broken(error):
    return ConnectionClosed(f"the connection to the server broke: {error.strerror or error}")


class Connection:
    """The plumbing under Arm: sending lines, awaiting their answers, and
    ending every wait at once when the connection ends."""

    def __init__(self, sock):
        sock.settimeout(None)
        self._sock = sock
        self._reader_file = sock.makefile("rb")
        self._send_lock = threading.Lock()
        self._lock = threading.Lock()  # the queues and the end below
        self._awaited = collections.deque()  # _Slot per command, in the order sent
        self._queries = collections.deque()  # _Slot per "?"
        self._watches = []  # objects with offer(state) and end(error)
        self._farewell = None  # an error the server sent unasked before it left
        self._ended = None     # the exception every later call raises
        self._reader = threading.Thread(target=self._read_answers, name="tintlimb-reader", daemon=True)
        self._reader.start()

    # --- sending ---

    def _send(self, lines, queue=None, shown=None):
        """Sends lines (each a command, no line feed) and returns their
        slots; shown names the one line in errors instead of its text."""
        slots = [_Slot(line if shown is None else shown) for line in lines]
        data = "".join(line + "\n" for line in lines).encode("ascii")
        with self._send_lock:
            with self._lock:
                if self._ended is not None:
                    raise copy_of(self._ended)
                (self._queries if queue == "query" else self._awaited).extend(slots)
            try:
                self._sock.sendall(data)
            except OSError as error:
                self._end(_broken(error))
        return slots

    def _call(self, line, read=None, shown=None):
        """Sends one command, waits for its answer and returns its value, as
        read (by default: none, the answer must be a bare ok)."""
        return self._read(self._send([line], shown=shown)[0].result(), read or read_nothing)

    def _read(self, words, read):
        """The value of an answer; one that cannot be read ends the connection."""
        try:
            return read(words, ("ok " + words if words else "ok").encode("ascii"))
        except ProtocolError as error:
            self._end(error)
            raise

    def _end(self, error):
        """No more answers will come: every waiting call and watch gets error."""
        with self._lock:
            if self._ended is not None:
                return
            self._ended = error
            waiting = list(self._awaited) + list(self._queries)
            self._awaited.clear()
            self._queries.clear()
            watches = list(self._watches)
        for slot in waiting:
            slot.error = copy_of(error)
            slot.done.set()
        for watch in watches:
            watch.end(error)
        try:
            self._sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # --- the reader thread ---

    def _read_answers(self):
        try:
            while True:
                raw = self._next_line()
                if raw is None:
                    closed = ConnectionClosed("the server closed the connection")
                    self._end(closed if self._farewell is None else self._farewell)
                    return
                self._take(raw)
        except (ProtocolError, ConnectionClosed) as error:
            self._end(error)
        except OSError as error:
            self._end(_broken(error))
        except Exception as error:  # never leave a call waiting for a reader that is gone
            self._end(ProtocolError(f"the server's line could not be taken: {error!r}"))
            raise
        finally:
            self._reader_file.close()
            self._sock.close()

    def _next_line(self):
        """The next whole line as received (bytes), or None once the server
        has closed the connection between lines."""
        raw = self._reader_file.readline(_LONGEST_ANSWER + 2)
        if raw and not raw.endswith(b"\n"):
            if len(raw) > _LONGEST_ANSWER:
                raise ProtocolError(f"the server sent a line of more than {_LONGEST_ANSWER} bytes", raw)
            raise ConnectionClosed(f"the server closed the connection in the middle of a line: {raw[:80]!r}")
        return raw or None

    def _take(self, raw):
        """Hands one line to whoever waits for it. Every check that can fail
        comes before a slot is taken, so a bad line leaves the queues whole."""
        body = raw[:-1]
        if body.endswith(b"\r"):
            body = body[:-1]
        try:
            line = body.decode("ascii")
        except UnicodeDecodeError:
            raise ProtocolError(f"the server sent a line that is not ASCII: {raw[:80]!r}", raw) from None
        word, _, rest = line.partition(" ")
        if word == "state":
            self._take_published(read_state(rest, raw))
        elif word == "now":
            self._take_query(read_state(rest, raw), raw)
        elif word in ("ok", "error"):
            self._take_answer(word, line, rest, raw)
        else:
            raise ProtocolError(f"the server's line is no answer: {raw[:80]!r}", raw)

    def _take_published(self, state):
        with self._lock:
            watches = list(self._watches)
        for watch in watches:
            watch.offer(state)

    def _take_query(self, state, raw):
        with self._lock:
            slot = self._queries.popleft() if self._queries else None
        if slot is None:
            raise ProtocolError(f"the server sent a real-time answer nobody asked for: {raw[:80]!r}", raw)
        slot.words = state
        slot.done.set()

    def _take_answer(self, word, line, rest, raw):
        error = error_for(line, None) if word == "error" else None
        with self._lock:
            slot = self._awaited.popleft() if self._awaited else None
        if slot is None:
            if error is not None:
                # The server's last word before it lets this connection go
                # (another controller holds the arm, or it was idle too long).
                self._farewell = error
                return
            raise ProtocolError(f"the server sent an answer no command asked for: {raw[:80]!r}", raw)
        if error is None:
            slot.words = rest
        else:
            slot.error = error_for(line, slot.command)
        slot.done.set()
