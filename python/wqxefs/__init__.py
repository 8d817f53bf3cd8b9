"""wqxefs: manage the file system of a phone attached by USB.

    import wqxefs

    with wqxefs.open() as phone:            # the only attached phone
        for entry in phone.listdir("/"):
            print(entry.name, entry.size, entry.is_dir)
        phone.put("photo.jpg", "/photo.jpg", progress=lambda done, total: print(done, total))
        phone.get("/photo.jpg", "photo-back.jpg")

Every failure raises :class:`Error` or one of its subclasses. Ctrl-C during
a transfer stops it on the phone and raises KeyboardInterrupt; a ``get``
then leaves no partial file.

Threads: the library calls back on its own threads. The package's callbacks
there only record progress and copy data; the application's progress
functions run on the thread that called the transfer.
"""

from ._codes import (EFS_ERR_DISCONNECTED, EFS_ERR_DRIVER_NOT_FOUND, EFS_ERR_INVALID_ARG,
                     EFS_ERR_LINK_LOST, EFS_ERR_NONE, EFS_ERR_NOT_ENOUGH_MEMORY, EFS_ERR_OPEN_FAILED,
                     EFS_ERR_SOURCE_FAILED, EFS_ERR_STOPPED, EFS_ERR_TIMEOUT)
from ._devices import devices, open
from ._entry import Entry, Info
from ._errors import (Error, InvalidArgument, LibraryNotFound, NotConnected, NotFound, PhoneError, Stopped,
                      Timeout)
from ._phone import Phone
from ._stream import PacketStream
from ._transfer import Progress

__version__ = "1.0.0"

# Shown as wqxefs.Error, not by the private module that defines them.
for _public in (Phone, PacketStream, Entry, Info, Error, NotConnected, Timeout, Stopped, PhoneError,
                InvalidArgument, NotFound, LibraryNotFound):
    _public.__module__ = __name__
del _public

__all__ = [
    "devices", "open", "Phone", "PacketStream", "Entry", "Info", "Progress",
    "Error", "NotConnected", "Timeout", "Stopped", "PhoneError", "InvalidArgument", "NotFound",
    "LibraryNotFound",
    "EFS_ERR_NONE", "EFS_ERR_DISCONNECTED", "EFS_ERR_DRIVER_NOT_FOUND", "EFS_ERR_OPEN_FAILED",
    "EFS_ERR_INVALID_ARG", "EFS_ERR_NOT_ENOUGH_MEMORY", "EFS_ERR_LINK_LOST", "EFS_ERR_STOPPED",
    "EFS_ERR_TIMEOUT", "EFS_ERR_SOURCE_FAILED",
]
