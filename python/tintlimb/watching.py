"""A watch: the latest state the server published that its loop has not
taken yet. A slow loop gets the latest state, never a backlog."""

import threading
import time

from .errors import copy_of


class Watch:
    """Filled by the reader thread (offer, end), emptied by Arm.watch()."""

    def __init__(self):
        self._cond = threading.Condition()
        self._latest = None
        self._ended = None  # the exception that ended the connection

    def offer(self, state):
        with self._cond:
            self._latest = state
            self._cond.notify_all()

    def end(self, error):
        with self._cond:
            self._ended = error
            self._cond.notify_all()

    def next_state(self, patience=None):
        """The latest state not taken yet, waited for up to patience seconds
        (None: as long as it takes); None when none came in time. Once the
        connection has ended and no state is left, raises why it ended."""
        deadline = None if patience is None else time.monotonic() + patience
        with self._cond:
            while self._latest is None and self._ended is None:
                left = None if deadline is None else deadline - time.monotonic()
                if left is not None and left <= 0:
                    return None
                self._cond.wait(left)
            if self._latest is None:
                raise copy_of(self._ended)
            state, self._latest = self._latest, None
            return state
