"""Texts as the library takes them: zero-terminated, in the system's
encoding for file names (UTF-8 on Linux, the ANSI code page on Windows)."""

from __future__ import annotations

import os
import sys
from typing import Union

from ._errors import InvalidArgument

#: Room for a path in the phone's records.
PATH_ROOM = 128
#: Room for an application name with its terminating zero.
NAME_ROOM = 140

PathText = Union[str, bytes]


def encode(text: PathText, what: str, room: int = PATH_ROOM) -> bytes:
    """``text`` as bytes for the library. Raises InvalidArgument when it
    holds a NUL or does not fit the ``room`` of the phone's record (the
    library would cut it, and so name another file)."""
    if isinstance(text, bytes):
        data = text
    elif sys.platform == "win32":
        data = text.encode("mbcs")
    else:
        data = os.fsencode(text)
    if b"\0" in data:
        raise InvalidArgument("%s %r holds a NUL character" % (what, text), name="bad text")
    if len(data) > room:
        raise InvalidArgument("%s %r is %d bytes long; the phone's records hold at most %d"
                              % (what, text, len(data), room), name="text too long")
    return data


def decode(data: bytes) -> str:
    """Bytes from the library as text; undecodable bytes survive a round
    trip through encode() on Linux."""
    if sys.platform == "win32":
        return data.decode("mbcs", "replace")
    return os.fsdecode(data)


def shown(text: PathText) -> str:
    """``text`` as it appears in messages."""
    return decode(text) if isinstance(text, bytes) else text
