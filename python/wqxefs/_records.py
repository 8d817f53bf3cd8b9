"""The packed records of the library's interface."""

from __future__ import annotations

import ctypes


class FileEntry(ctypes.Structure):
    """A listing entry: name (128 bytes), terminator, size, 8 more bytes.
    A folder's record carries WQXEFSX_FOLDER_MARK (1) in the first of those
    bytes, as the header says."""

    _pack_ = 1
    _fields_ = [
        ("name", ctypes.c_char * 128),
        ("terminator", ctypes.c_uint8),
        ("size", ctypes.c_uint32),
        ("reserved", ctypes.c_uint8 * 8),
    ]


class WQXConfig(ctypes.Structure):
    """The phone's device information."""

    _pack_ = 1
    _fields_ = [
        ("BufferLength", ctypes.c_uint32),
        ("reserved4", ctypes.c_uint8),
        ("SolutionVersion", ctypes.c_uint16),
        ("reserved7", ctypes.c_uint8 * 70),
    ]


class UserCmd(ctypes.Structure):
    """An application-defined command, passed to the phone unchanged."""

    _pack_ = 1
    _fields_ = [
        ("arg1", ctypes.c_uint32),
        ("arg2", ctypes.c_uint32),
        ("extlen", ctypes.c_uint32),
        ("ext", ctypes.c_uint8 * 32),
    ]


assert ctypes.sizeof(FileEntry) == 141
assert ctypes.sizeof(WQXConfig) == 77
assert ctypes.sizeof(UserCmd) == 44
