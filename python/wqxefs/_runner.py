"""Runs a blocking library call so that Ctrl-C reaches the application.

A signal handler runs only on the main thread, and only while it runs
Python code; inside a library call that waits for the phone it would run
too late, and inside one of the library's callbacks its KeyboardInterrupt
would be lost. So the call runs on a worker thread while the calling
thread waits in short steps: it shows progress, and when a KeyboardInterrupt
(or an exception of the progress function) arrives, or the transfer is
cancelled, it asks the library to stop the transfer and goes on waiting
until the call has returned. The library is never left running a call
that nobody waits for. A call that cannot be stopped (a short command) is
waited for to its end, within the library's time limits; the
KeyboardInterrupt is raised afterwards.
"""

from __future__ import annotations

import threading
from typing import Callable, Dict, Optional, TypeVar

from ._transfer import Transfer

T = TypeVar("T")

#: How often the waiting thread looks at the call, in seconds.
POLL = 0.05


def run(call: Callable[[], T], transfer: Optional[Transfer] = None) -> T:
    """Runs ``call`` on a worker thread and returns its result; raises what
    it raised, or the KeyboardInterrupt (or progress exception) that
    arrived meanwhile, once the call has ended."""
    outcome: Dict[str, object] = {}
    finished = threading.Event()

    def work() -> None:
        try:
            outcome["result"] = call()
        except BaseException as failure:  # handed to the waiting thread
            outcome["error"] = failure
        finally:
            finished.set()

    worker = threading.Thread(target=work, name="wqxefs-call", daemon=True)
    worker.start()
    pending = _wait(finished, transfer)
    worker.join()
    if pending is not None:
        raise pending
    if "error" in outcome:
        raise outcome["error"]  # type: ignore[misc]
    if transfer is not None:
        transfer.show()
    return outcome["result"]  # type: ignore[return-value]


def _wait(finished: threading.Event, transfer: Optional[Transfer]) -> Optional[BaseException]:
    """Waits until ``finished`` is set; returns the first exception that
    arrived on this thread meanwhile. A second Ctrl-C while the transfer
    stops is taken as the same request."""
    pending: Optional[BaseException] = None
    while True:
        try:
            if finished.wait(POLL):
                return pending
            if transfer is None:
                continue
            if pending is None and not transfer.cancel_requested:
                transfer.show()
            else:
                # Repeated: a stop asked for before the transfer has begun
                # streaming is discarded by the library.
                transfer.stop()
        except BaseException as failure:
            if pending is None:
                pending = failure
