"""Fixtures: phone emulators (wqxefs-phone) serving temporary folders.

Each emulator publishes its phone in a device folder of its own and the
tests open it by its device path, so tests that run at the same time on
this machine never see each other's phones. The emulator is the file
named by WQXEFS_PHONE, else wqxefs-phone on PATH; the library is found as
the package finds it (WQXEFS_LIBRARY).
"""

from __future__ import annotations

import os
import secrets
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Callable, Iterator, List

import pytest
import wqxefs

#: Seconds an emulator gets to publish itself or to stop.
START_LIMIT = 20.0


class Emulator:
    """A running wqxefs-phone: its device path and the folder it serves."""

    def __init__(self, binary: str, root: Path, folder: Path, name: str, options: List[str]) -> None:
        self.root = root
        self.folder = folder
        self.device = str(folder / name)
        command = [binary, "--root", str(root), "--name", name, "--device-folder", str(folder), *options]
        self._process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self._wait_published(name)

    def _wait_published(self, name: str) -> None:
        sockets = [self.folder / (name + "\\10"), self.folder / (name + "\\11")]
        deadline = time.monotonic() + START_LIMIT
        while not all(path.exists() for path in sockets):
            if self._process.poll() is not None:
                raise RuntimeError("wqxefs-phone ended: %s" % self._process.stderr.read().decode())
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("wqxefs-phone did not publish %s" % self.device)
            time.sleep(0.02)

    def stop(self) -> None:
        """Stops the phone (it closes the session and goes away)."""
        if self._process.poll() is None:
            self._process.send_signal(signal.SIGTERM)
            try:
                self._process.wait(START_LIMIT)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        if not self._process.stderr.closed:
            self._process.stderr.close()


def _phone_binary() -> str:
    binary = os.environ.get("WQXEFS_PHONE") or shutil.which("wqxefs-phone")
    if not binary:
        raise RuntimeError("no phone emulator: set WQXEFS_PHONE to wqxefs-phone or put it on PATH")
    return binary


@pytest.fixture
def start_phone(tmp_path: Path) -> Iterator[Callable[..., Emulator]]:
    """Starts an emulator with the given options, serving a new folder (or
    ``root``); ``folder`` publishes it elsewhere than in a private device
    folder. All are stopped at the end of the test."""
    started: List[Emulator] = []
    # A short folder: a socket path holds at most 107 bytes.
    private = Path(tempfile.mkdtemp(prefix="wqxpy-"))

    def start(*options: str, root: Path = None, folder: Path = None, name: str = "p") -> Emulator:
        served = root or Path(tempfile.mkdtemp(dir=tmp_path, prefix="root-"))
        emulator = Emulator(_phone_binary(), served, folder or private, name, list(options))
        started.append(emulator)
        return emulator

    yield start
    for emulator in started:
        emulator.stop()
    shutil.rmtree(private, ignore_errors=True)


@pytest.fixture
def emulator(start_phone: Callable[..., Emulator]) -> Emulator:
    """An SV2 phone with small blocks (several per file), an application
    text and a known free size, serving a folder with a file and a folder."""
    phone = start_phone("--tx", "4096", "--rx", "4096", "--app", "clock=Clock 1.2", "--free-size", "123456789")
    (phone.root / "hello.txt").write_bytes(b"hello, phone\n")
    (phone.root / "music").mkdir()
    (phone.root / "music" / "song.mp3").write_bytes(b"\x01" * 5000)
    return phone


@pytest.fixture
def phone(emulator: Emulator) -> Iterator[wqxefs.Phone]:
    with wqxefs.open(emulator.device) as opened:
        yield opened


def unique_name() -> str:
    return "py%d-%s" % (os.getpid(), secrets.token_hex(3))
