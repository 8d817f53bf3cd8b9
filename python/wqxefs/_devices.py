"""Finding attached phones and opening one."""

from __future__ import annotations

import ctypes
import os
from typing import List, Optional

from . import _library, _text
from ._errors import InvalidArgument, NotConnected
from ._phone import Phone

_SLOTS = 128
_SLOT_SIZE = 512


def devices() -> List[str]:
    """The device paths of the attached phones, in the library's order."""
    library = _library.library()
    count = ctypes.c_uint32(0)
    table = library.WQXEFS_GetConnectionString(ctypes.byref(count))
    if not table:
        return []
    paths = []
    for slot in range(min(count.value, _SLOTS)):
        raw = ctypes.string_at(table + slot * _SLOT_SIZE, _SLOT_SIZE)
        paths.append(_text.decode(raw.split(b"\0", 1)[0]))
    return paths


def open(device: Optional[str] = None) -> Phone:  # noqa: A001 - the package's idiom, as gzip.open
    """Opens a phone, as the command-line tool chooses it: ``device`` is a
    device path (it holds a separator) or a phone's name (the last part of
    its device path, ``"demo"``); without it the environment variable
    ``WQXEFS_DEVICE`` names the phone the same way, and without that the
    only attached phone is opened. Use it in a ``with`` block, which closes
    the phone at its end::

        with wqxefs.open() as phone:
            print([entry.name for entry in phone.listdir("/")])

    Raises NotConnected when no phone is attached, none of that name is, or
    none answers at the path, InvalidArgument when several are attached
    and none is named.
    """
    given = device or os.environ.get("WQXEFS_DEVICE") or None
    if given is None:
        return Phone(_only_device(devices()))
    if "/" in given or "\\" in given:
        return Phone(given)
    return Phone(_named_device(given, devices()))


def _named_device(name: str, found: List[str]) -> str:
    for path in found:
        if path.replace("\\", "/").rsplit("/", 1)[-1] == name:
            return path
    attached = " (attached: %s)" % ", ".join(found) if found else ""
    raise NotConnected("cannot open the phone %r" % name, name="no such phone",
                       text="no phone of that name is attached" + attached)


def _only_device(found: List[str]) -> str:
    if len(found) == 1:
        return found[0]
    if not found:
        raise NotConnected("cannot open a phone", name="no phone", text="no phone is attached")
    raise InvalidArgument("cannot open a phone", name="several phones",
                          text="%d phones are attached; name one: %s" % (len(found), ", ".join(found)))
