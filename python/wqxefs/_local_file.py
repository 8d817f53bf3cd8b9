"""The local file a ``get`` writes, treated as ``cp`` treats its target."""

from __future__ import annotations

import os
import secrets
import stat
from types import TracebackType
from typing import Optional, Type

_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0)
_IN_PLACE = os.O_WRONLY | os.O_TRUNC | getattr(os, "O_BINARY", 0)


def _renamed(failure: OSError, target: str) -> OSError:
    """The same failure, naming the target the user gave."""
    return type(failure)(failure.errno, failure.strerror, target)


class PartialFile:
    """The bytes of a transfer on their way to ``target``.

    A regular file (or a free name) is written beside it under a temporary
    name, which takes the target's name (replacing a file of that name) at
    ``commit()``; leaving the ``with`` block without a commit removes it, so
    an interrupted or failed transfer leaves neither a partial file nor a
    changed target. The new file keeps the mode of the file it replaces (and,
    for the administrator, its owner); a new name gets the usual mode under
    the umask. A symbolic link is followed and the file it points to written
    so. A device or FIFO is written in place and never replaced."""

    def __init__(self, target: str) -> None:
        self._target = target
        self._written = os.path.realpath(target)
        self._temporary: Optional[str] = None
        self._committed = False
        try:
            existing = os.stat(self._written)
        except FileNotFoundError:
            existing = None
        if existing is not None and stat.S_ISDIR(existing.st_mode):
            raise IsADirectoryError(21, "it is a folder", target)
        try:
            if existing is not None and not stat.S_ISREG(existing.st_mode):
                descriptor = os.open(self._written, _IN_PLACE)
            else:
                descriptor = self._open_beside()
        except OSError as failure:
            raise _renamed(failure, target) from None
        self._file = os.fdopen(descriptor, "wb")

    def _open_beside(self) -> int:
        folder, base = os.path.split(self._written)
        while True:
            temporary = os.path.join(folder, ".%s.%s.part" % (base, secrets.token_hex(4)))
            try:
                descriptor = os.open(temporary, _FLAGS, 0o666)
            except FileExistsError:
                continue
            self._temporary = temporary
            return descriptor

    def write(self, data: bytes) -> None:
        self._file.write(data)

    def commit(self) -> None:
        try:
            if self._temporary is not None:
                self._take_mode_and_owner()
            self._file.close()
            if self._temporary is not None:
                os.replace(self._temporary, self._written)
        except OSError as failure:
            raise _renamed(failure, self._target) from None
        self._committed = True

    def _take_mode_and_owner(self) -> None:
        """The mode (and owner) of the file that is replaced, taken at the
        last moment. The owner goes first: changing it clears the set-user
        and set-group bits, which the mode brings back."""
        try:
            existing = os.stat(self._written)
        except FileNotFoundError:
            return
        if not stat.S_ISREG(existing.st_mode) or not hasattr(os, "fchown"):
            return
        descriptor = self._file.fileno()
        self._file.flush()
        if os.geteuid() == 0:
            os.fchown(descriptor, existing.st_uid, existing.st_gid)
        os.fchmod(descriptor, stat.S_IMODE(existing.st_mode))

    def __enter__(self) -> "PartialFile":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        if self._committed:
            return
        self._file.close()
        if self._temporary is None:
            return
        try:
            os.unlink(self._temporary)
        except FileNotFoundError:
            pass
