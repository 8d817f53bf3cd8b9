"""A local file that appears under its name only when it is complete."""

from __future__ import annotations

import os
import secrets
from types import TracebackType
from typing import Optional, Type

_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0)


class PartialFile:
    """Written beside ``target`` under a temporary name, which takes the
    target's name (replacing a file of that name) at ``commit()``. Leaving
    the ``with`` block without a commit removes it: an interrupted or failed
    transfer leaves neither a partial file nor a changed target."""

    def __init__(self, target: str) -> None:
        self._target = target
        folder, base = os.path.split(os.path.abspath(target))
        while True:
            temporary = os.path.join(folder, ".%s.%s.part" % (base, secrets.token_hex(4)))
            try:
                descriptor = os.open(temporary, _FLAGS, 0o666)
                break
            except FileExistsError:
                continue
        self._temporary = temporary
        self._file = os.fdopen(descriptor, "wb")
        self._committed = False

    def write(self, data: bytes) -> None:
        self._file.write(data)

    def commit(self) -> None:
        self._file.close()
        os.replace(self._temporary, self._target)
        self._committed = True

    def __enter__(self) -> "PartialFile":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        if self._committed:
            return
        self._file.close()
        try:
            os.unlink(self._temporary)
        except FileNotFoundError:
            pass
