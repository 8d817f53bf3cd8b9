"""What a listing and the device information give."""

from __future__ import annotations

from typing import NamedTuple


class Entry(NamedTuple):
    """One entry of a folder on the phone."""

    #: The entry's name within its folder.
    name: str
    #: Its size in bytes (0 for a folder).
    size: int
    #: Whether it is a folder (the phone emulator marks folders; a phone
    #: that does not shows every entry as a file).
    is_dir: bool


class Info(NamedTuple):
    """The phone's device information."""

    #: The device path the phone was opened with.
    device: str
    #: The phone's solution version: below 2 it reads in a plain stream,
    #: from 2 on in marked blocks.
    solution_version: int
    #: The phone's buffer length in bytes: the chunk length of SV1
    #: transfers and of packet-mode sends. (The read and write chunk
    #: lengths of an SV2 phone stay inside the library.)
    buffer_length: int
    #: The battery level the phone reports.
    battery: int
