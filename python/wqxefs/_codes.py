"""The codes the library leaves as its last error, and their names and
texts, which the library itself gives (``WQXEFSX_ErrorName``,
``WQXEFSX_ErrorText``)."""

from __future__ import annotations

from typing import Tuple

EFS_ERR_NONE = 0
EFS_ERR_DISCONNECTED = 2
EFS_ERR_DRIVER_NOT_FOUND = 3
EFS_ERR_OPEN_FAILED = 4
EFS_ERR_INVALID_ARG = 6
EFS_ERR_NOT_ENOUGH_MEMORY = 8
EFS_ERR_LINK_LOST = 257
EFS_ERR_STOPPED = 260
EFS_ERR_TIMEOUT = 263
EFS_ERR_SOURCE_FAILED = 264

#: The phone emulator's device code for a missing file or folder.
PHONE_ERR_NOT_FOUND = 0x1000


def describe(code: int) -> Tuple[str, str]:
    """The name and text of a code, as the library gives them; a code
    without a name (a phone's own) is named by its number."""
    from . import _library, _text  # the library's module needs this one first

    library = _library.library()
    name = _text.decode(library.WQXEFSX_ErrorName(code))
    text = _text.decode(library.WQXEFSX_ErrorText(code))
    return (name or "device error 0x%X" % (code & 0xFFFFFFFF)), text
