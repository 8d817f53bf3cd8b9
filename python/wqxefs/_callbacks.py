"""The library's four callbacks, made once for the life of the process.

ctypes callback objects must outlive their registration, so the package
keeps one of each at module level and registers them with the library; each
hands the call to the sink of the operation running at the moment, or
drops it when none runs. They run on threads the library chooses: the
transfer callbacks on the thread of the library call (a worker thread of
the package), the receive callback on the library's receive thread. None
of them calls into the library, except the stop calls.
"""

from __future__ import annotations

import ctypes
import threading
from typing import Any, Callable, Optional

ReadSink = Callable[[int, int, int, Optional[int], int], None]
ProgressSink = Callable[[int, int, int], None]

from . import _codes, _library
from ._transfer import Transfer


class _Slots:
    """The sinks of the operation running now; None when none runs."""

    read: Optional[ReadSink] = None
    write: Optional[ProgressSink] = None
    listing: Optional[ProgressSink] = None
    receive: Optional[Callable[[bytes], None]] = None


slots = _Slots()


def _guarded(transfer: Optional[Transfer], call: Callable[[], None]) -> None:
    # An exception must not end in ctypes, which would print and drop it.
    try:
        call()
    except BaseException as failure:
        if transfer is not None:
            transfer.fail(failure)


def read_sink(transfer: Transfer, consume: Callable[[bytes], object]) -> ReadSink:
    """The read callback's sink: hands each chunk to ``consume``."""

    def sink(kind: int, received: int, size: int, data: Optional[int], length: int) -> None:
        def step() -> None:
            if kind == 1 and data and length > 0:
                consume(ctypes.string_at(data, length))
            transfer.report(received, size)

        _guarded(transfer, step)

    return sink


def progress_sink(transfer: Transfer, final_is_total: bool) -> ProgressSink:
    """The write or listing callback's sink. The write's end reports 0
    written; it is shown as the total."""

    def sink(kind: int, done: int, total: int) -> None:
        _guarded(transfer, lambda: transfer.report(total if kind == 2 and final_is_total else done, total))

    return sink


@_library.ReadFileEvent  # type: ignore[misc]
def _on_read(kind: int, received: int, size: int, data: Optional[int], length: int) -> None:
    sink = slots.read
    if sink is not None:
        sink(kind, received, size, data, length)


@_library.WriteFileEvent  # type: ignore[misc]
def _on_write(kind: int, written: int, total: int) -> None:
    sink = slots.write
    if sink is not None:
        sink(kind, written, total)


@_library.GetFileListEvent  # type: ignore[misc]
def _on_listing(kind: int, received: int, total: int) -> None:
    sink = slots.listing
    if sink is not None:
        sink(kind, received, total)


@_library.RcvCallBack  # type: ignore[misc]
def _on_receive(data: Optional[int], length: int) -> None:
    sink = slots.receive
    if sink is not None and data and length > 0:
        received = ctypes.string_at(data, length)
        _guarded(None, lambda: sink(received))  # type: ignore[misc]


RECEIVE = _on_receive


class _Alerts:
    """The library's alerts since the last look: a write to the phone its
    driver refused, a request refused because another one ran. They come on
    the thread of the library call that raised them."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._first: Optional[str] = None

    def add(self, text: str) -> None:
        with self._lock:
            if self._first is None:
                self._first = text

    def take(self) -> Optional[str]:
        with self._lock:
            first, self._first = self._first, None
        return first


alerts = _Alerts()


@_library.AlertHandler  # type: ignore[misc]
def _on_alert(context: Optional[int], text: Optional[bytes]) -> None:
    _guarded(None, lambda: alerts.add((text or b"").decode("utf-8", "replace")))


def alert_meaning(alert: str) -> str:
    """What an alert meant, in English: the system's code at its end names
    why the driver refused a write; an alert without one is the refusal of a
    request while another one ran."""
    digits = len(alert)
    while digits > 0 and alert[digits - 1].isdigit():
        digits -= 1
    if digits == len(alert):
        return "the library refused a request while another one was running"
    code = int(alert[digits:])
    name, text = _codes.describe(code)
    return "the driver refused a write to the phone (system error %d, %s: %s)" % (code, name, text)


def take_alert_note() -> str:
    """What the alerts since the last call meant; "" when none came."""
    alert = alerts.take()
    return alert_meaning(alert) if alert is not None else ""


def install(library: Any) -> None:
    """Registers the transfer callbacks and the alert handler (no alert of
    the library reaches standard error or a message box); they stay
    registered."""
    library.WQXEFSX_SetAlertHandler(_on_alert, None)
    library.WQXEFS_SetReadFileEvent(_on_read)
    library.WQXEFS_SetWriteFileEvent(_on_write)
    library.WQXEFS_SetGetFileListEvent(_on_listing)
