"""Finding and loading the native library, and the prototypes of its exports.

The library is looked for, in this order:

1. the file named by the environment variable ``WQXEFS_LIBRARY``;
2. beside this package (a copy installed with it);
3. the system's library path (``libwqxefs.so.1``, then ``libwqxefs.so`` on
   Linux; ``wqxefs.dll`` on Windows).

On 32-bit Windows the exports and callbacks use the stdcall convention
(``WinDLL``, ``WINFUNCTYPE``); elsewhere plain C (``CDLL``, ``CFUNCTYPE``).
"""

from __future__ import annotations

import ctypes
import os
import struct
import sys
import threading
from typing import Any, Callable, List, Optional

from ._errors import LibraryNotFound
from ._records import FileEntry, UserCmd, WQXConfig

WINDOWS = sys.platform == "win32"

if WINDOWS:
    _NAMES = ["wqxefs.dll"]
    _LOADER: Callable[..., Any] = ctypes.WinDLL  # type: ignore[attr-defined]
    FUNCTYPE: Callable[..., Any] = ctypes.WINFUNCTYPE  # type: ignore[attr-defined]
else:
    _NAMES = ["libwqxefs.so.1", "libwqxefs.so"]
    _LOADER = ctypes.CDLL
    FUNCTYPE = ctypes.CFUNCTYPE

BOOL = ctypes.c_uint8
_u32 = ctypes.c_uint32
_i32 = ctypes.c_int32
_string = ctypes.c_char_p
_ptr = ctypes.c_void_p

# The four callback types: kind 0 = start, 1 = progress or data, 2 = end.
ReadFileEvent = FUNCTYPE(None, _i32, _i32, _i32, _ptr, _i32)
WriteFileEvent = FUNCTYPE(None, _i32, _i32, _i32)
GetFileListEvent = FUNCTYPE(None, _i32, _i32, _i32)
RcvCallBack = FUNCTYPE(None, _ptr, _i32)
# The extensions' callbacks: an alert's text; a streamed write's source.
AlertHandler = FUNCTYPE(None, _ptr, _string)
WriteSource = FUNCTYPE(BOOL, _ptr, _u32, _ptr, _u32)

# name: (result, argument types)
_PROTOTYPES = {
    "CreateUSBWQXEFS": (_ptr, [ctypes.POINTER(_ptr)]),
    "WQXEFS_GetConnectionString": (_ptr, [ctypes.POINTER(_u32)]),
    "WQXEFS_Open": (BOOL, [_string]),
    "WQXEFS_IsOpen": (BOOL, []),
    "WQXEFS_Close": (BOOL, []),
    "WQXEFS_SetDefaultMode": (BOOL, []),
    "WQXEFS_GetFileList": (ctypes.POINTER(FileEntry), [_string, ctypes.POINTER(_u32), _u32]),
    "WQXEFS_GetUIFileList": (ctypes.POINTER(FileEntry), [_string, ctypes.POINTER(_u32), _u32]),
    "WQXEFS_ReadFile": (BOOL, [_string]),
    "WQXEFS_ReadFileStop": (BOOL, []),
    "WQXEFS_WriteFile": (BOOL, [_string, _ptr, _u32]),
    "WQXEFS_WriteFileStop": (BOOL, []),
    "WQXEFS_RemoveFile": (BOOL, [_string]),
    "WQXEFS_Reset": (BOOL, []),
    "WQXEFS_GetWQXConfig": (ctypes.POINTER(WQXConfig), []),
    "WQXEFS_GetAppInfo": (_string, [_string]),
    "WQXEFS_GetLastError": (_i32, []),
    "WQXEFS_GetFreeMemSize": (_u32, [_string]),
    "WriteStream": (BOOL, [_ptr, _u32]),
    "MakeDirectory": (BOOL, [_string]),
    "DeleteDirectory": (BOOL, [_string]),
    "ChangePacketMode": (BOOL, []),
    "SendUserCmd": (BOOL, [ctypes.POINTER(UserCmd)]),
    "GetBatteryLevel": (BOOL, [ctypes.POINTER(_i32)]),
    "WQXEFS_SetReadFileEvent": (None, [ReadFileEvent]),
    "WQXEFS_SetWriteFileEvent": (None, [WriteFileEvent]),
    "WQXEFS_SetGetFileListEvent": (None, [GetFileListEvent]),
    "WQXEFS_SetRcvCallBack": (None, [RcvCallBack]),
    # The extensions.
    "WQXEFSX_ListFolder": (ctypes.POINTER(FileEntry),
                           [_string, _u32, _u32, ctypes.POINTER(_u32), ctypes.POINTER(_u32)]),
    "WQXEFSX_ErrorName": (_string, [_i32]),
    "WQXEFSX_ErrorText": (_string, [_i32]),
    "WQXEFSX_SetAlertHandler": (None, [AlertHandler, _ptr]),
    "WQXEFSX_WriteFileFrom": (BOOL, [_string, _u32, WriteSource, _ptr]),
}

_lock = threading.Lock()
_loaded: Optional[Any] = None


def _candidates() -> List[str]:
    """Where the library is looked for, in order."""
    named = os.environ.get("WQXEFS_LIBRARY")
    if named:
        return [named]
    here = os.path.dirname(os.path.abspath(__file__))
    beside = [os.path.join(here, name) for name in _NAMES]
    return [path for path in beside if os.path.exists(path)] + list(_NAMES)


def _check_bitness() -> None:
    if WINDOWS and struct.calcsize("P") != 4:
        raise LibraryNotFound(
            "cannot load wqxefs.dll", text="it is a 32-bit DLL and needs a 32-bit Python; this one is %d-bit"
            % (8 * struct.calcsize("P")), name="wrong Python")


def _load() -> Any:
    _check_bitness()
    tried = []
    for candidate in _candidates():
        try:
            return _LOADER(candidate)
        except OSError as failure:
            tried.append("%s (%s)" % (candidate, failure))
    raise LibraryNotFound(
        "cannot load the wqxefs library",
        text="looked for " + "; ".join(tried)
        + ". Set WQXEFS_LIBRARY to the library's file, or install it on the system's library path",
        name="library not found")


def _declare(library: Any) -> None:
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments


def library() -> Any:
    """The loaded library with its prototypes declared; loads it at the
    first call. Raises LibraryNotFound."""
    global _loaded
    with _lock:
        if _loaded is None:
            loaded = _load()
            _declare(loaded)
            _loaded = loaded
        return _loaded
