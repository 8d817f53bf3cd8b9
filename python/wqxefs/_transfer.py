"""One transfer in progress: what the library's callbacks report, taken up
by the thread that waits for the transfer.

The library calls its callbacks on the thread that runs the library call
(a worker thread of the package, see _runner). The callbacks only record
what they are told and consume the data; the application's progress
function is called on the application's own thread, by the waiting loop.
"""

from __future__ import annotations

import threading
from typing import Callable, Optional, Tuple

#: An application's progress function: (bytes or entries done, total).
Progress = Callable[[int, int], object]

_MASK = 0xFFFFFFFF


class Transfer:
    """Progress and the outcome of one transfer, shared by the two threads."""

    def __init__(self, stop: Optional[Callable[[], object]], progress: Optional[Progress]) -> None:
        self._stop = stop
        self._progress = progress
        self._lock = threading.Lock()
        self._state: Optional[Tuple[int, int]] = None
        self._started = False
        self._shown: Optional[Tuple[int, int]] = None
        self.failure: Optional[BaseException] = None
        self.cancel_requested = False

    # The library's side: called on the thread that runs the library call.

    def report(self, done: int, total: int) -> None:
        """Records the transfer's state (the first report is its start)."""
        with self._lock:
            self._state = (done & _MASK, total & _MASK)

    def fail(self, failure: BaseException) -> None:
        """The transfer cannot go on (its data cannot be kept): records the
        first failure and asks the library to stop."""
        with self._lock:
            if self.failure is None:
                self.failure = failure
        self.stop()

    def stop(self) -> None:
        """Asks the library to stop the transfer; safe from any thread and
        from inside the library's callback. Does nothing for a transfer the
        library cannot stop."""
        if self._stop is not None:
            self._stop()

    # The waiting side: called on the application's thread.

    def show(self) -> None:
        """Calls the application's progress function with the latest state,
        if it changed; the start (0, total) is always shown first."""
        if self._progress is None:
            return
        with self._lock:
            state = self._state
        if state is None:
            return
        if not self._started:
            self._started = True
            self._show((0, state[1]))
        self._show(state)

    def _show(self, state: Tuple[int, int]) -> None:
        if state != self._shown:
            self._shown = state
            assert self._progress is not None
            self._progress(*state)
