"""Names and texts of the codes the library leaves as its last error."""

from __future__ import annotations

from typing import Dict, Tuple

EFS_ERR_NONE = 0
EFS_ERR_DISCONNECTED = 2
EFS_ERR_DRIVER_NOT_FOUND = 3
EFS_ERR_OPEN_FAILED = 4
EFS_ERR_INVALID_ARG = 6
EFS_ERR_NOT_ENOUGH_MEMORY = 8
EFS_ERR_LINK_LOST = 257
EFS_ERR_STOPPED = 260
EFS_ERR_TIMEOUT = 263

#: The phone emulator's device code for a missing file or folder.
PHONE_ERR_NOT_FOUND = 0x1000

#: The library's own codes: name and text.
LIBRARY_CODES: Dict[int, Tuple[str, str]] = {
    EFS_ERR_NONE: ("EFS_ERR_NONE", "the phone's answer was not the one expected"),
    EFS_ERR_DISCONNECTED: ("EFS_ERR_DISCONNECTED", "the phone is not connected"),
    EFS_ERR_DRIVER_NOT_FOUND: ("EFS_ERR_DRIVER_NOT_FOUND", "no phone answers at this device path"),
    EFS_ERR_OPEN_FAILED: ("EFS_ERR_OPEN_FAILED", "the phone did not complete the opening handshake"),
    EFS_ERR_INVALID_ARG: ("EFS_ERR_INVALID_ARG", "an argument is missing, empty or too long"),
    EFS_ERR_NOT_ENOUGH_MEMORY: ("EFS_ERR_NOT_ENOUGH_MEMORY", "the library ran out of memory"),
    EFS_ERR_LINK_LOST: ("EFS_ERR_LINK_LOST", "the link to the phone was lost during the transfer"),
    EFS_ERR_STOPPED: ("EFS_ERR_STOPPED", "the transfer was stopped"),
    EFS_ERR_TIMEOUT: ("EFS_ERR_TIMEOUT", "the phone did not answer in time"),
}

#: Device error codes of the phone emulator, wqxefs-phone: name and text.
#: A real phone may send other codes; they are shown as numbers.
DEVICE_CODES: Dict[int, Tuple[str, str]] = {
    0x1000: ("PHONE_ERR_NOT_FOUND", "no such file or folder"),
    0x1001: ("PHONE_ERR_EXISTS", "the name is already taken"),
    0x1002: ("PHONE_ERR_NOT_EMPTY", "the folder is not empty"),
    0x1003: ("PHONE_ERR_BAD_PATH",
             "bad path: it leaves the phone's file system, goes through a link or names its top folder"),
    0x1004: ("PHONE_ERR_BAD_DIGEST", "the request's AuthBlock is missing or wrong"),
    0x1005: ("PHONE_ERR_UNKNOWN_COMMAND", "unknown command code"),
    0x1006: ("PHONE_ERR_MALFORMED", "malformed request: wrong length or record"),
    0x1007: ("PHONE_ERR_IO", "the phone's file system failed"),
    0x1008: ("PHONE_ERR_BUSY", "the file or folder is in use"),
    0x1009: ("PHONE_ERR_NOT_A_FILE", "not a file"),
    0x100A: ("PHONE_ERR_NOT_A_FOLDER", "not a folder"),
    0x100B: ("PHONE_ERR_NO_SPACE", "not enough free space"),
    0x100C: ("PHONE_ERR_TOO_LARGE",
             "too large for the phone: a file of 4 GiB or more, or a folder of more than 65,533 entries"),
    0x100D: ("PHONE_ERR_NAME_TOO_LONG", "name too long"),
    0x100E: ("PHONE_ERR_ACCESS_DENIED", "access denied"),
    0x100F: ("PHONE_ERR_NO_DIGEST_KEY", "the phone uses no digest key"),
    0x1010: ("PHONE_ERR_NO_APPLICATION", "no such application"),
    0x1011: ("PHONE_ERR_INJECTED", "error answer asked for by a fault option"),
}


def describe(code: int) -> Tuple[str, str]:
    """The name and text of a last-error code, library code or device code."""
    if code in LIBRARY_CODES:
        return LIBRARY_CODES[code]
    unsigned = code & 0xFFFFFFFF
    if unsigned in DEVICE_CODES:
        return DEVICE_CODES[unsigned]
    return "device error 0x%X" % unsigned, "the phone refused the request"
