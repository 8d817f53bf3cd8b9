"""An open phone: the file system operations, each raising wqxefs.Error on
failure."""

from __future__ import annotations

import atexit
import contextlib
import ctypes
import os
import threading
from types import TracebackType
from typing import Any, Callable, Iterator, List, Optional, Tuple, Type, Union

from . import _callbacks, _codes, _interface, _library, _text
from ._entry import Entry, Info
from ._errors import Error, InvalidArgument, NotConnected, NotFound, from_last_error
from ._local_file import PartialFile
from ._records import FileEntry, UserCmd
from ._runner import run
from ._stream import PacketStream
from ._transfer import Progress, Transfer

LocalPath = Union[str, "os.PathLike[str]"]
Data = Union[bytes, bytearray, memoryview]

#: Listing modes of the library: 1 keeps every record as the phone sent it.
_MODE_ALL = 1
#: What a folder's record carries in its first reserved byte (the header's
#: WQXEFSX_FOLDER_MARK, which WQXEFSX_IsFolder looks for).
_FOLDER_MARK = 1
#: The two listings of the phone: its files, and its user interface's.
_LIST_FILES = 0
_LIST_UI = 1
#: Largest length a transfer announces (32 bits).
_MAX_LENGTH = 0xFFFFFFFF

# The library serves one phone per process.
_one_phone = threading.Lock()
_open_phones: List["Phone"] = []


def _failed(result: Any) -> bool:
    return not result


class Phone:
    """A phone opened with :func:`wqxefs.open`; closed by :meth:`close` or
    at the end of a ``with`` block.

    Paths on the phone are passed to it as they are given (``str`` or
    ``bytes``, at most 128 bytes encoded); the phone decides what they name.

    A Phone may be used from several threads; its calls run one at a time.
    Only :meth:`cancel` may be called while another call runs, from any
    thread or from a progress function.
    """

    def __init__(self, device: str) -> None:
        """Opens the phone at ``device``; prefer :func:`wqxefs.open`."""
        self.device = device
        self._lock = threading.Lock()
        self._owner: Optional[int] = None
        self._closed = True
        self._transfer: Optional[Transfer] = None
        self._stream: Optional[PacketStream] = None
        self._library = _library.library()
        if not _one_phone.acquire(blocking=False):
            raise Error("cannot open the phone at %s" % device, name="busy",
                        text="another Phone is open in this process; the library serves one at a time")
        try:
            self._open()
        except BaseException:
            # A Ctrl-C is raised once the open has ended, which may have
            # opened the link.
            self._library.WQXEFS_Close()
            _one_phone.release()
            raise
        self._closed = False
        _open_phones.append(self)

    def _open(self) -> None:
        _callbacks.install(self._library)
        path = _text.encode(self.device, "device path", room=4096)
        opened, code = run(lambda: self._with_code(self._library.WQXEFS_Open(path)))
        if not opened:
            raise _failure("cannot open the phone at %s" % self.device, code)

    # Context manager and closing.

    def __enter__(self) -> "Phone":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def close(self) -> None:
        """Closes the packet stream, if open, and the phone. Closing twice
        does nothing."""
        if self._closed:
            return
        if self._stream is not None:
            self._stream.close()
        with self._operation("cannot close the phone", closing=True):
            self._closed = True
            self._library.WQXEFS_Close()
            _open_phones.remove(self)
            _one_phone.release()

    @property
    def closed(self) -> bool:
        """Whether the phone has been closed."""
        return self._closed

    # Serialising the calls.

    @contextlib.contextmanager
    def _operation(self, what: str, closing: bool = False, streaming: bool = False) -> Iterator[None]:
        if self._owner == threading.get_ident():
            raise Error(what, name="busy", text="called while another call of this Phone runs on this thread "
                        "(from a progress function?); only cancel() may be called there")
        with self._lock:
            if self._closed and not closing:
                raise NotConnected(what, name="closed", text="the Phone is closed")
            if self._stream is not None and not (streaming or closing):
                raise Error(what, name="packet mode", text="the packet stream is open; close it first")
            self._owner = threading.get_ident()
            try:
                yield
            finally:
                self._owner = None

    def _with_code(self, result: Any) -> Tuple[Any, int]:
        """``result`` and the last error that the call just left."""
        return result, self._library.WQXEFS_GetLastError()

    def _request(self, what: str, function: Callable[..., Any], *arguments: Any,
                 failed: Callable[[Any], bool] = _failed) -> Any:
        """Runs one library call and raises when ``failed(result)``."""
        with self._operation(what):
            result, code = run(lambda: self._with_code(function(*arguments)))
        if failed(result):
            raise _failure(what, code)
        return result

    # Device information and short commands.

    def info(self) -> Info:
        """The device information the phone gave when it was opened, and its
        battery level now."""
        with self._operation("cannot read the device information"):
            config = self._library.WQXEFS_GetWQXConfig()
            if not config:
                raise NotConnected("cannot read the device information", name="no device information",
                                   text="the phone gave none")
            record = config.contents
            version, length = int(record.SolutionVersion), int(record.BufferLength)
        return Info(self.device, version, length, self.battery())

    def battery(self) -> int:
        """The battery level the phone reports."""
        level = ctypes.c_int32(0)
        self._request("cannot read the battery level", self._library.GetBatteryLevel, ctypes.byref(level))
        return int(level.value)

    def free_space(self, path: _text.PathText = "/") -> int:
        """The free bytes of the phone's file system that holds ``path``."""
        what = "cannot read the free space of %s" % _text.shown(path)
        encoded = _text.encode(path, "path")
        with self._operation(what):
            free, code = run(lambda: self._with_code(self._library.WQXEFS_GetFreeMemSize(encoded)))
        # A phone without room left also answers 0; only a last error tells
        # a failure.
        if free == 0 and code != 0:
            raise _failure(what, code)
        return int(free)

    def app_info(self, name: _text.PathText) -> str:
        """The information text of the application ``name`` on the phone."""
        what = "cannot read the information of application %r" % _text.shown(name)
        encoded = _text.encode(name, "application name", room=_text.NAME_ROOM)
        return _text.decode(self._request(what, self._library.WQXEFS_GetAppInfo, encoded))

    def user_command(self, arg1: int, arg2: int, ext: bytes = b"") -> None:
        """Passes an application-defined command to the phone: two 32-bit
        arguments and up to 32 extension bytes. The phone's answer carries
        nothing back."""
        what = "the phone refused the user command"
        for value in (arg1, arg2):
            if not 0 <= value <= _MAX_LENGTH:
                raise InvalidArgument(what, name="out of range", text="arguments are 32-bit: %r" % (value,))
        if len(ext) > 32:
            raise InvalidArgument(what, name="too long", text="ext holds at most 32 bytes, not %d" % len(ext))
        command = UserCmd(arg1=arg1, arg2=arg2, extlen=len(ext))
        ctypes.memmove(command.ext, bytes(ext), len(ext))
        self._request(what, self._library.SendUserCmd, ctypes.byref(command))

    def reset(self) -> None:
        """Resets the phone's agent."""
        self._request("cannot reset the phone's agent", self._library.WQXEFS_Reset)

    def remove(self, path: _text.PathText) -> None:
        """Removes the file ``path``."""
        self._request("cannot remove %s" % _text.shown(path), self._library.WQXEFS_RemoveFile,
                      _text.encode(path, "path"))

    def rename(self, present: _text.PathText, new: _text.PathText) -> None:
        """Renames or moves the file ``present`` to ``new``."""
        rename = _interface.operation(_interface.RENAME_FILE, _library.BOOL, ctypes.c_char_p, ctypes.c_char_p)
        self._request("cannot rename %s to %s" % (_text.shown(present), _text.shown(new)), rename,
                      _text.encode(present, "path"), _text.encode(new, "path"))

    def mkdir(self, path: _text.PathText) -> None:
        """Makes the folder ``path``."""
        self._request("cannot make folder %s" % _text.shown(path), self._library.MakeDirectory,
                      _text.encode(path, "path"))

    def rmdir(self, path: _text.PathText) -> None:
        """Removes the folder ``path``."""
        self._request("cannot remove folder %s" % _text.shown(path), self._library.DeleteDirectory,
                      _text.encode(path, "path"))

    # Listing.

    def listdir(self, folder: _text.PathText = "/", progress: Optional[Progress] = None,
                ui: bool = False) -> Iterator[Entry]:
        """The entries of ``folder``, without "." and "..": every one the
        phone sends (up to its 65,533).

        ``progress(done, total)`` is called with the entries received.
        ``ui=True`` asks for the phone's user-interface listing.
        """
        what = "cannot list %s" % _text.shown(folder)
        encoded = _text.encode(folder, "folder")
        transfer = Transfer(None, progress)
        count = ctypes.c_uint32(0)
        kept = ctypes.c_uint32(0)
        which = _LIST_UI if ui else _LIST_FILES

        def list_folder() -> Any:
            return self._library.WQXEFSX_ListFolder(encoded, which, _MODE_ALL, ctypes.byref(count),
                                                    ctypes.byref(kept))

        with self._operation(what):
            _callbacks.slots.listing = _callbacks.progress_sink(transfer, final_is_total=False)
            try:
                table, code = run(lambda: self._with_code(list_folder()), transfer)
            finally:
                _callbacks.slots.listing = None
            if not table:
                raise _failure(what, code)
            # The table is the library's until its next listing.
            entries = _entries(table, int(kept.value), encoded)
        return iter(entries)

    def stat(self, path: _text.PathText) -> Entry:
        """The entry ``path`` names, looked up in its folder's listing (the
        phone has no call of its own for it). The top folder ("/" or "")
        is a folder of size 0. Raises NotFound when the folder holds no
        such entry."""
        _text.encode(path, "path")
        text = _text.shown(path)
        stripped = text.rstrip("/\\")
        if not stripped:
            return Entry(text, 0, True)
        cut = max(stripped.rfind("/"), stripped.rfind("\\"))
        folder = stripped[:cut] if cut > 0 else ("/" if cut == 0 else "")
        name = stripped[cut + 1:]
        for entry in self.listdir(folder):
            if entry.name == name:
                return entry
        raise NotFound("cannot find %s" % _text.shown(path), name="not found",
                       text="%r holds no entry %r" % (folder, name))

    def exists(self, path: _text.PathText) -> bool:
        """Whether ``path`` names an entry; see :meth:`stat`."""
        try:
            self.stat(path)
        except NotFound:
            return False
        return True

    # Reading.

    def read_bytes(self, path: _text.PathText, progress: Optional[Progress] = None) -> bytes:
        """The content of the file ``path``. ``progress(done, total)`` is
        called with the bytes received."""
        content = bytearray()
        self._read(path, content.extend, progress)
        return bytes(content)

    def get(self, remote: _text.PathText, local: LocalPath, progress: Optional[Progress] = None) -> None:
        """Copies the file ``remote`` to the local file ``local`` (into it,
        when ``local`` is a folder). The file appears only when complete: a
        failure or Ctrl-C leaves no partial file and an earlier file of the
        name unchanged."""
        target = os.fspath(local)
        if os.path.isdir(target):
            target = os.path.join(target, _last_part(remote))
        with PartialFile(target) as out:
            self._read(remote, out.write, progress)
            out.commit()

    def _read(self, path: _text.PathText, consume: Callable[[bytes], object],
              progress: Optional[Progress]) -> None:
        what = "cannot read %s" % _text.shown(path)
        encoded = _text.encode(path, "path")
        transfer = Transfer(self._library.WQXEFS_ReadFileStop, progress)
        with self._running(what, transfer):
            _callbacks.slots.read = _callbacks.read_sink(transfer, consume)
            try:
                done, code = run(lambda: self._with_code(self._library.WQXEFS_ReadFile(encoded)), transfer)
            finally:
                _callbacks.slots.read = None
        if transfer.failure is not None:
            raise transfer.failure
        if not done:
            raise _failure(what, code)

    # Writing.

    def write_bytes(self, path: _text.PathText, data: Data, progress: Optional[Progress] = None) -> None:
        """Writes ``data`` to the file ``path`` (replacing it).
        ``progress(done, total)`` is called with the bytes sent."""
        if isinstance(data, bytes):
            self._write_from(path, data, len(data), progress)
            return
        view = memoryview(data).cast("B")
        if view.readonly:
            self._write_from(path, bytes(view), len(view), progress)
            return
        buffer = (ctypes.c_char * len(view)).from_buffer(view)
        try:
            self._write_from(path, ctypes.addressof(buffer), len(view), progress)
        finally:
            del buffer
            view.release()

    def _write_from(self, path: _text.PathText, data: Union[bytes, int], length: int,
                    progress: Optional[Progress]) -> None:
        """Writes ``length`` bytes of memory (bytes, or an address)."""
        self._write(path, length, progress, lambda encoded: self._library.WQXEFS_WriteFile(encoded, data, length))

    def put(self, local: LocalPath, remote: _text.PathText, progress: Optional[Progress] = None) -> None:
        """Copies the local file ``local`` to ``remote`` (into the folder,
        when ``remote`` ends with "/"). The file is read a chunk at a time as
        the library asks for it, neither mapped nor read whole; a file that
        another program cuts shorter meanwhile raises Error (name
        ``"EFS_ERR_SOURCE_FAILED"``), and the phone keeps nothing of it."""
        source = os.fspath(local)
        if isinstance(remote, str) and remote.endswith(("/", "\\")):
            remote = remote + os.path.basename(source)
        what = "cannot write %s" % _text.shown(remote)
        with open(source, "rb", buffering=0) as file:
            size = os.fstat(file.fileno()).st_size
            if size > _MAX_LENGTH:
                raise InvalidArgument(what, name="too large", text="%s is %d bytes; a transfer holds at most %d"
                                      % (source, size, _MAX_LENGTH))
            failures: List[BaseException] = []

            # Runs on the thread of the library call, once per chunk, in the
            # order of the file. An exception must not end in ctypes.
            @_library.WriteSource  # type: ignore[misc]
            def fill(context: Optional[int], offset: int, buffer: int, length: int) -> int:
                try:
                    ctypes.memmove(buffer, _read_at(file, source, offset, length, size), length)
                    return 1
                except BaseException as failure:
                    failures.append(failure)
                    return 0

            try:
                self._write(remote, size, progress,
                            lambda encoded: self._library.WQXEFSX_WriteFileFrom(encoded, size, fill, None))
            except Error as error:
                if failures and error.code == _codes.EFS_ERR_SOURCE_FAILED:
                    raise _source_failure(what, failures[0]) from None
                raise

    def _write(self, path: _text.PathText, length: int, progress: Optional[Progress],
               send: Callable[[bytes], Any]) -> None:
        """Runs the library's write ``send(encoded path)`` of ``length``
        bytes with progress and stop."""
        what = "cannot write %s" % _text.shown(path)
        encoded = _text.encode(path, "path")
        if length > _MAX_LENGTH:
            raise InvalidArgument(what, name="too large", text="a transfer holds at most %d bytes" % _MAX_LENGTH)
        transfer = Transfer(self._library.WQXEFS_WriteFileStop, progress)
        with self._running(what, transfer):
            _callbacks.slots.write = _callbacks.progress_sink(transfer, final_is_total=True)
            try:
                done, code = run(lambda: self._with_code(send(encoded)), transfer)
            finally:
                _callbacks.slots.write = None
        if not done:
            raise _failure(what, code)

    # Stopping a transfer.

    @contextlib.contextmanager
    def _running(self, what: str, transfer: Transfer) -> Iterator[None]:
        with self._operation(what):
            self._transfer = transfer
            try:
                yield
            finally:
                self._transfer = None

    def cancel(self) -> None:
        """Stops the running transfer (read, get, write, put), which then
        raises :class:`wqxefs.Stopped`; does nothing when none runs. Safe
        from any thread and from a progress function."""
        transfer = self._transfer
        if transfer is not None:
            transfer.cancel_requested = True

    # Packet mode.

    def stream(self) -> PacketStream:
        """Switches the phone into packet mode and returns the stream of
        bytes to and from it; the phone's other calls wait until the stream
        is closed (``with phone.stream() as stream:``)."""
        what = "cannot enter packet mode"
        with self._operation(what):
            stream = PacketStream(self._library, self._operation)
            _callbacks.slots.receive = stream.deliver
            self._library.WQXEFS_SetRcvCallBack(_callbacks.RECEIVE)
            entered, code = run(lambda: self._with_code(self._library.ChangePacketMode()))
            if not entered:
                stream.leave()
                raise _failure(what, code)
            self._stream = stream
            stream.on_close = self._stream_closed
        return stream

    def _stream_closed(self) -> None:
        self._stream = None


def _read_at(file: Any, source: str, offset: int, length: int, size: int) -> bytes:
    """The ``length`` bytes of the file from ``offset``; raises Error when
    the file now ends before them."""
    file.seek(offset)
    data = b""
    while len(data) < length:
        piece = file.read(length - len(data))
        if not piece:
            raise Error("cannot read %s" % source, name="file cut short",
                        text="it became shorter while it was sent (it ends at byte %d of the %d announced)"
                        % (offset + len(data), size))
        data += piece
    return data


def _source_failure(what: str, failure: BaseException) -> BaseException:
    """A put whose file could not be read: the local reason, and that the
    phone keeps nothing."""
    if isinstance(failure, Error):
        return Error(what, _codes.EFS_ERR_SOURCE_FAILED, "EFS_ERR_SOURCE_FAILED",
                     "%s; the phone keeps nothing of it" % failure)
    return failure


def _failure(what: str, code: int) -> Error:
    """The exception for a failed call, with what an alert of the library
    during it meant."""
    return from_last_error(what, code, _callbacks.take_alert_note())


def _entries(table: Any, count: int, folder: bytes) -> List[Entry]:
    """The entries of a listing table, without "." and ".."; the names lose
    the folder and separator that the phone puts before them."""
    entries = []
    for index in range(count):
        record: FileEntry = table[index]
        name = bytes(record.name)
        if name.startswith(folder) and name[len(folder):len(folder) + 1] in (b"/", b"\\"):
            name = name[len(folder) + 1:]
        if name in (b".", b".."):
            continue
        entries.append(Entry(_text.decode(name), int(record.size), record.reserved[0] == _FOLDER_MARK))
    return entries


def _last_part(path: _text.PathText) -> str:
    return _text.shown(path).replace("\\", "/").rstrip("/").rsplit("/", 1)[-1]


@atexit.register
def _close_at_exit() -> None:
    # The library's threads must not call into an interpreter that is gone.
    for phone in list(_open_phones):
        phone.close()
