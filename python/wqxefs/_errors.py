"""The exceptions of the package: every failure is a wqxefs.Error."""

from __future__ import annotations

from typing import Optional

from . import _codes


class Error(Exception):
    """A call failed.

    Attributes:
        code: the library's last-error code (``WQXEFS_GetLastError``), or
            ``None`` when the package itself refused the call.
        name: the code's name (``"EFS_ERR_TIMEOUT"``, ``"PHONE_ERR_NOT_FOUND"``)
            or a short name of the package's own reason.
        device_code: the phone's own error code when the phone refused the
            request with one, else ``None``.
        what: what was being done (``"cannot read /a.txt"``).
    """

    def __init__(self, what: str, code: Optional[int] = None, name: str = "",
                 text: str = "", device_code: Optional[int] = None) -> None:
        self.what = what
        self.code = code
        self.name = name
        self.text = text
        self.device_code = device_code
        super().__init__(self._message())

    def _message(self) -> str:
        if self.code is None:
            return "%s: %s" % (self.what, self.text) if self.text else self.what
        shown = "0x%X" % (self.code & 0xFFFFFFFF) if self.device_code is not None else str(self.code)
        return "%s: %s (%s): %s" % (self.what, self.name, shown, self.text)


class NotConnected(Error):
    """No phone at the path, the opening handshake failed, the phone was
    unplugged or the Phone is closed."""


class Timeout(Error):
    """The phone did not answer, or sent nothing, within the time limit."""


class Stopped(Error):
    """The transfer was stopped: by ``Phone.cancel()`` or by the phone."""


class PhoneError(Error):
    """The phone refused the request; ``device_code`` holds its code."""


class InvalidArgument(Error, ValueError):
    """An argument the library cannot pass on: a path longer than the
    phone's records hold, a NUL character, a number out of range."""


class NotFound(PhoneError, FileNotFoundError):
    """No such file or folder on the phone: the phone said so, or
    ``Phone.stat()`` found no entry of that name in its folder. Also a
    ``FileNotFoundError``, as a missing local file is."""


class LibraryNotFound(Error):
    """The native library could not be loaded."""


_BY_CODE = {
    _codes.EFS_ERR_DISCONNECTED: NotConnected,
    _codes.EFS_ERR_DRIVER_NOT_FOUND: NotConnected,
    _codes.EFS_ERR_OPEN_FAILED: NotConnected,
    _codes.EFS_ERR_LINK_LOST: NotConnected,
    _codes.EFS_ERR_TIMEOUT: Timeout,
    _codes.EFS_ERR_STOPPED: Stopped,
    _codes.EFS_ERR_INVALID_ARG: InvalidArgument,
    _codes.EFS_ERR_NONE: Error,
    _codes.EFS_ERR_NOT_ENOUGH_MEMORY: Error,
    _codes.EFS_ERR_SOURCE_FAILED: Error,
}


#: The phone's device codes with a class of their own.
_BY_DEVICE_CODE = {
    _codes.PHONE_ERR_NOT_FOUND: NotFound,
}


def from_last_error(what: str, code: int, note: str = "") -> Error:
    """The exception for a call that failed leaving ``code`` as last error;
    ``note`` (what an alert of the library meant) ends its text."""
    name, text = _codes.describe(code)
    if note:
        text = "%s; %s" % (text, note)
    kind = _BY_CODE.get(code)
    # Codes that are no library code are the phone's own.
    if kind is None and name.startswith("EFS_ERR_"):
        kind = Error
    if kind is None:
        device_code = code & 0xFFFFFFFF
        return _BY_DEVICE_CODE.get(device_code, PhoneError)(what, code, name, text, device_code=device_code)
    return kind(what, code, name, text)
