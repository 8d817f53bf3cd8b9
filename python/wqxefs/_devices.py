"""Finding attached phones and opening one."""

from __future__ import annotations

import ctypes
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


def open(path: Optional[str] = None) -> Phone:  # noqa: A001 - the package's idiom, as gzip.open
    """Opens the phone at the device path ``path``, or the only attached
    phone when ``path`` is None. Use it in a ``with`` block, which closes the
    phone at its end::

        with wqxefs.open() as phone:
            print([entry.name for entry in phone.listdir("/")])

    Raises NotConnected when no phone is attached or none answers at
    ``path``, InvalidArgument when several are attached and none is named.
    """
    if path is None:
        path = _only_device(devices())
    return Phone(path)


def _only_device(found: List[str]) -> str:
    if len(found) == 1:
        return found[0]
    if not found:
        raise NotConnected("cannot open a phone", name="no phone", text="no phone is attached")
    raise InvalidArgument("cannot open a phone", name="several phones",
                          text="%d phones are attached; name one: %s" % (len(found), ", ".join(found)))
