"""Packet mode: bytes to the phone and from it, without packets around them."""

from __future__ import annotations

import queue
import time
from types import TracebackType
from typing import Any, Callable, ContextManager, Optional, Type, Union

from . import _callbacks, _library
from ._errors import NotConnected, Timeout
from ._runner import POLL, run

Operation = Callable[..., ContextManager[None]]


class PacketStream:
    """The phone in packet mode, returned by :meth:`Phone.stream`.

    :meth:`send` hands bytes to the phone unchanged; what the phone sends
    back is queued as it arrives (on the library's receive thread, which
    only copies the bytes into the queue) and taken with :meth:`recv`.
    :meth:`close`, or the end of the ``with`` block, returns the phone to
    its default mode.
    """

    def __init__(self, library: Any, operation: Operation) -> None:
        self._library = library
        self._operation = operation
        self._received: "queue.Queue[bytes]" = queue.Queue()
        self._closed = False
        self.on_close: Optional[Callable[[], None]] = None

    def deliver(self, data: bytes) -> None:
        """Runs on the library's receive thread: queues what arrived."""
        self._received.put(data)

    def send(self, data: Union[bytes, bytearray, memoryview]) -> None:
        """Sends ``data`` to the phone as it is, in pieces of the phone's
        buffer length."""
        payload = bytes(data)
        with self._operation("cannot send to the phone", streaming=True):
            self._check_open("cannot send to the phone")
            sent = run(lambda: bool(self._library.WriteStream(payload, len(payload))))
        if not sent:
            raise NotConnected("cannot send to the phone", name="send failed",
                               text="the phone took no more bytes; it may have been unplugged")

    def recv(self, timeout: Optional[float] = None) -> bytes:
        """The next bytes the phone sent, as they arrived (one or more of
        the phone's transfers). Waits at most ``timeout`` seconds (None:
        until bytes come); raises Timeout when none came, NotConnected when
        the phone is gone."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            try:
                return bytes(self._received.get(timeout=POLL))
            except queue.Empty:
                pass
            if not self._library.WQXEFS_IsOpen():
                raise NotConnected("cannot receive from the phone", name="closed", text="the phone is gone")
            if deadline is not None and time.monotonic() >= deadline:
                raise Timeout("cannot receive from the phone", name="timeout",
                              text="nothing arrived within %g s" % (timeout or 0))

    def _check_open(self, what: str) -> None:
        if self._closed:
            raise NotConnected(what, name="closed", text="the packet stream is closed")

    def leave(self) -> None:
        """Stops the delivery and returns the phone to its default mode."""
        self._library.WQXEFS_SetRcvCallBack(_library.RcvCallBack())  # null: none
        _callbacks.slots.receive = None
        self._library.WQXEFS_SetDefaultMode()

    def close(self) -> None:
        """Returns the phone to its default mode; closing twice does nothing."""
        if self._closed:
            return
        with self._operation("cannot leave packet mode", streaming=True):
            self._closed = True
            self.leave()
            if self.on_close is not None:
                self.on_close()

    @property
    def closed(self) -> bool:
        """Whether the stream has been closed."""
        return self._closed

    def __enter__(self) -> "PacketStream":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()
