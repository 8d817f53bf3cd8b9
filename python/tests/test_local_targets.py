"""What a get writes locally, as cp treats its target: devices and FIFOs in
place, links followed, modes kept; and messages that name what was given."""

import os
import stat
import threading

import pytest
import wqxefs

CONTENT = b"from the phone\n" * 100


@pytest.fixture
def source(phone, emulator):
    (emulator.root / "f.txt").write_bytes(CONTENT)
    return "f.txt"


@pytest.fixture
def local(tmp_path):
    folder = tmp_path / "local"
    folder.mkdir()
    return folder


def test_a_character_device_stays_a_device(phone, source, local):
    if os.geteuid() != 0:
        pytest.skip("mknod of a character device needs the administrator")
    device = local / "null"
    os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    phone.get(source, device)
    assert stat.S_ISCHR(os.lstat(device).st_mode)
    assert sorted(os.listdir(local)) == ["null"]


def test_a_fifo_is_written_in_place_for_its_reader(phone, source, local):
    fifo = local / "pipe"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
    reader.start()
    phone.get(source, fifo)
    reader.join(30)
    assert received == [CONTENT]
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)


def test_a_link_is_followed_and_its_file_replaced_whole(phone, source, local):
    (local / "real.txt").write_bytes(b"old")
    link = local / "link.txt"
    link.symlink_to("real.txt")
    phone.get(source, link)
    assert link.is_symlink() and os.readlink(link) == "real.txt"
    assert (local / "real.txt").read_bytes() == CONTENT
    assert sorted(os.listdir(local)) == ["link.txt", "real.txt"]


def test_a_replaced_file_keeps_its_mode_and_a_new_one_takes_the_umask(phone, source, local):
    private = local / "private.txt"
    private.write_bytes(b"old")
    private.chmod(0o600)
    phone.get(source, private)
    assert private.read_bytes() == CONTENT
    assert stat.S_IMODE(private.stat().st_mode) == 0o600
    mask = os.umask(0o027)
    try:
        phone.get(source, local / "new.txt")
    finally:
        os.umask(mask)
    assert stat.S_IMODE((local / "new.txt").stat().st_mode) == 0o640


def test_messages_name_what_was_given(phone, source, local):
    missing = local / "nowhere" / "f.txt"
    with pytest.raises(FileNotFoundError) as raised:
        phone.get(source, missing)
    assert raised.value.filename == str(missing)
    with pytest.raises(wqxefs.NotFound) as raised:
        phone.read_bytes("no such file")
    assert isinstance(raised.value, FileNotFoundError) and "no such file" in str(raised.value)
    with pytest.raises(wqxefs.InvalidArgument):
        phone.stat("x" * 129)
    with pytest.raises(wqxefs.InvalidArgument):
        phone.exists("x" * 129)
