"""Reads and writes: contents, progress, and stopping them."""

import hashlib
import os
import signal
import threading

import pytest
import wqxefs

#: Seconds a helper thread waits for the transfer it interrupts to show
#: progress.
PROGRESS_LIMIT = 30.0


def recorder():
    """A progress function that records its calls, and checks that it runs
    on the thread that called the transfer."""
    calls = []
    caller = threading.get_ident()

    def progress(done, total):
        assert threading.get_ident() == caller
        calls.append((done, total))

    return calls, progress


def assert_progress(calls, total):
    assert calls[0] == (0, total) and calls[-1] == (total, total)
    assert all(earlier[0] <= later[0] for earlier, later in zip(calls, calls[1:]))
    assert all(call[1] == total for call in calls)


@pytest.mark.parametrize("make", [
    lambda: b"",
    lambda: b"x",
    lambda: os.urandom(100_000),
    lambda: bytearray(os.urandom(10_000)),
    lambda: memoryview(os.urandom(20_000))[5:15_005],
    lambda: memoryview(bytearray(os.urandom(20_000)))[5:15_005],
], ids=["empty", "one byte", "bytes", "bytearray", "read-only view", "writable view"])
def test_write_bytes_and_read_bytes_round_trip(phone, emulator, make):
    data = make()
    phone.write_bytes("blob", data)
    assert (emulator.root / "blob").read_bytes() == bytes(data)
    assert phone.read_bytes("blob") == bytes(data)


def test_a_50_mib_file_goes_to_the_phone_and_back_unchanged(phone, emulator, tmp_path):
    original = tmp_path / "big.bin"
    with open(original, "wb") as file:
        for _ in range(50):
            file.write(os.urandom(1 << 20))
    put_calls, put_progress = recorder()
    phone.put(original, "big.bin", progress=put_progress)
    back = tmp_path / "back.bin"
    get_calls, get_progress = recorder()
    phone.get("big.bin", back, progress=get_progress)
    size = 50 << 20
    assert_progress(put_calls, size)
    assert_progress(get_calls, size)
    digest = hashlib.sha256(original.read_bytes()).digest()
    assert hashlib.sha256(back.read_bytes()).digest() == digest
    assert hashlib.sha256((emulator.root / "big.bin").read_bytes()).digest() == digest


def test_get_into_a_folder_and_put_into_a_remote_folder(phone, emulator, tmp_path):
    tmp_path = tmp_path / "local"
    tmp_path.mkdir()
    phone.get("music/song.mp3", tmp_path)
    assert (tmp_path / "song.mp3").read_bytes() == b"\x01" * 5000
    phone.put(tmp_path / "song.mp3", "music/")
    phone.put(tmp_path / "song.mp3", "copy.mp3")
    assert (emulator.root / "copy.mp3").read_bytes() == b"\x01" * 5000
    (tmp_path / "empty").write_bytes(b"")
    phone.put(tmp_path / "empty", "empty")
    assert (emulator.root / "empty").read_bytes() == b""


def test_a_failed_get_leaves_no_file_and_keeps_an_earlier_one(phone, tmp_path):
    tmp_path = tmp_path / "local"
    tmp_path.mkdir()
    earlier = tmp_path / "kept.txt"
    earlier.write_bytes(b"earlier")
    with pytest.raises(wqxefs.PhoneError):
        phone.get("nothing", earlier)
    with pytest.raises(wqxefs.PhoneError):
        phone.get("nothing", tmp_path / "new.txt")
    assert [path.name for path in tmp_path.iterdir()] == ["kept.txt"]
    assert earlier.read_bytes() == b"earlier"


class Interrupt:
    """Stops a running transfer once it has shown progress, in one of the
    ways an application does."""

    def __init__(self, phone, how):
        self.phone = phone
        self.how = how
        self.progressed = threading.Event()
        self.helper = None

    def progress(self, done, total):
        self.progressed.set()
        if self.how == "raise":
            raise RuntimeError("the progress function failed")
        if self.how == "cancel here":
            self.phone.cancel()
        if self.how == "signal here":
            os.kill(os.getpid(), signal.SIGINT)

    def __enter__(self):
        # A process started in the background by a shell without job control
        # (a CI step, "cmd &" in a script) begins with SIGINT ignored, and
        # Python keeps it so: the test gives SIGINT Python's own handler, the
        # one an application started from a terminal has.
        self.previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        if self.how in ("signal", "cancel"):
            self.helper = threading.Thread(target=self._from_another_thread)
            self.helper.start()
        return self

    def _from_another_thread(self):
        if not self.progressed.wait(PROGRESS_LIMIT):
            return
        if self.how == "signal":
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
        else:
            self.phone.cancel()

    def __exit__(self, *exception):
        self.progressed.set()
        if self.helper is not None:
            self.helper.join(PROGRESS_LIMIT)
        signal.signal(signal.SIGINT, self.previous)

    @property
    def raised(self):
        return {"signal": KeyboardInterrupt, "signal here": KeyboardInterrupt, "raise": RuntimeError,
                "cancel": wqxefs.Stopped, "cancel here": wqxefs.Stopped}[self.how]


@pytest.mark.parametrize("how", ["signal", "raise", "cancel", "cancel here"])
def test_an_interrupted_get_stops_and_leaves_nothing(start_phone, tmp_path, how):
    # The phone goes silent after its third block: the read is surely
    # running when it is interrupted.
    started = start_phone("--tx", "4096", "--silent-on", "513:3")
    (started.root / "big.bin").write_bytes(os.urandom(1 << 20))
    local = tmp_path / "local"
    local.mkdir()
    (local / "big.bin").write_bytes(b"earlier")
    with wqxefs.open(started.device) as phone:
        with Interrupt(phone, how) as interrupt, pytest.raises(interrupt.raised):
            phone.get("big.bin", local / "big.bin", progress=interrupt.progress)
        assert [path.name for path in local.iterdir()] == ["big.bin"]
        assert (local / "big.bin").read_bytes() == b"earlier"
        # The phone goes on serving.
        assert phone.read_bytes("big.bin") == (started.root / "big.bin").read_bytes()


@pytest.mark.parametrize("how", ["signal here", "cancel here"])
def test_an_interrupted_put_stops_and_writes_nothing(start_phone, tmp_path, how):
    # Small chunks: 32768 turnarounds, far more than the interruption takes.
    started = start_phone("--rx", "1024")
    source = tmp_path / "big.bin"
    source.write_bytes(os.urandom(32 << 20))
    with wqxefs.open(started.device) as phone:
        with Interrupt(phone, how) as interrupt, pytest.raises(interrupt.raised):
            phone.put(source, "big.bin", progress=interrupt.progress)
        assert list(started.root.iterdir()) == []
        phone.write_bytes("small", b"after")
        assert (started.root / "small").read_bytes() == b"after"


def test_a_call_from_a_progress_function_is_refused(phone):
    refused = []

    def progress(done, total):
        try:
            phone.battery()
        except wqxefs.Error as error:
            refused.append(error.name)

    phone.read_bytes("music/song.mp3", progress=progress)
    assert refused and set(refused) == {"busy"}


def test_a_file_cut_shorter_during_a_put_fails_and_the_phone_keeps_nothing(start_phone, tmp_path):
    # Small chunks: the put is surely running when the file is cut.
    started = start_phone("--rx", "1024")
    source = tmp_path / "big.bin"
    source.write_bytes(os.urandom(16 << 20))

    def cut(done, total):
        if done > 0 and source.stat().st_size == total:
            os.truncate(source, 1 << 20)

    with wqxefs.open(started.device) as phone:
        with pytest.raises(wqxefs.Error) as raised:
            phone.put(source, "big.bin", progress=cut)
        assert raised.value.name == "EFS_ERR_SOURCE_FAILED"
        assert "became shorter while it was sent" in str(raised.value)
        assert "the phone keeps nothing" in str(raised.value)
        assert not (started.root / "big.bin").exists()
        phone.put(source, "big.bin")
        assert (started.root / "big.bin").read_bytes() == source.read_bytes()
