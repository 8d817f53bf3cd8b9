"""Operations that only the client interface offers (no export reaches
them): called through the object's table of operations, by position.

On Linux a member function takes the object as a hidden first argument. On
32-bit Windows it is thiscall (the object in ECX, the callee pops the other
arguments), which ctypes cannot call; a small stdcall entry made at run
time moves the object from the stack to ECX and jumps to the operation.
"""

from __future__ import annotations

import ctypes
from typing import Any, Callable, Dict

from . import _library

#: Positions in the client interface.
RENAME_FILE = 14

_entries: Dict[int, Callable[..., Any]] = {}


def _client(library: Any) -> int:
    client = ctypes.c_void_p()
    library.CreateUSBWQXEFS(ctypes.byref(client))
    return int(client.value or 0)


def _slot_address(client: int, position: int) -> int:
    table = ctypes.c_void_p.from_address(client).value or 0
    return int(ctypes.c_void_p.from_address(table + position * ctypes.sizeof(ctypes.c_void_p)).value or 0)


def _thiscall_entry(target: int) -> int:
    """A stdcall entry for the thiscall function at ``target``:
    pop eax; pop ecx; push eax; mov eax, target; jmp eax."""
    kernel32 = ctypes.WinDLL("kernel32")  # type: ignore[attr-defined]
    kernel32.VirtualAlloc.restype = ctypes.c_void_p
    kernel32.VirtualAlloc.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint32, ctypes.c_uint32]
    code = b"\x58\x59\x50\xB8" + target.to_bytes(4, "little") + b"\xFF\xE0"
    memory = kernel32.VirtualAlloc(None, len(code), 0x3000, 0x40)  # commit+reserve, execute+read+write
    if not memory:
        raise OSError("VirtualAlloc failed")
    ctypes.memmove(memory, code, len(code))
    return int(memory)


def operation(position: int, result: Any, *arguments: Any) -> Callable[..., Any]:
    """The interface operation at ``position`` as a function of its
    arguments after the object."""
    if position not in _entries:
        library = _library.library()
        client = _client(library)
        address = _slot_address(client, position)
        if _library.WINDOWS:
            address = _thiscall_entry(address)
        entry = _library.FUNCTYPE(result, ctypes.c_void_p, *arguments)(address)
        _entries[position] = lambda *values: entry(client, *values)
    return _entries[position]
