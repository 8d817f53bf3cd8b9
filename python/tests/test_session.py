"""Loading the library, finding and opening phones, the short commands."""

import os
import subprocess
import sys
from pathlib import Path

import pytest
import wqxefs
from conftest import unique_name


def test_a_missing_library_names_where_it_was_looked_for(tmp_path):
    missing = tmp_path / "libnothing.so"
    script = "import wqxefs\ntry:\n    wqxefs.devices()\nexcept wqxefs.LibraryNotFound as e:\n    print(e)\n"
    environment = dict(os.environ, WQXEFS_LIBRARY=str(missing))
    shown = subprocess.run([sys.executable, "-c", script], env=environment, capture_output=True, text=True,
                           timeout=60, check=True).stdout
    assert "cannot load the wqxefs library" in shown and str(missing) in shown


def test_devices_lists_a_phone_of_the_default_folder(start_phone):
    name = unique_name()
    started = start_phone(folder=Path("/tmp/wqxefs-devices"), name=name)
    assert started.device in wqxefs.devices()


def test_open_without_a_path_needs_exactly_one_phone(emulator, monkeypatch):
    monkeypatch.delenv("WQXEFS_DEVICE", raising=False)
    monkeypatch.setattr(wqxefs._devices, "devices", lambda: [])
    with pytest.raises(wqxefs.NotConnected, match="no phone is attached"):
        wqxefs.open()
    monkeypatch.setattr(wqxefs._devices, "devices", lambda: ["/dev/one", "/dev/two"])
    with pytest.raises(wqxefs.InvalidArgument, match="2 phones are attached; name one: /dev/one, /dev/two"):
        wqxefs.open()
    monkeypatch.setattr(wqxefs._devices, "devices", lambda: [emulator.device])
    with wqxefs.open() as phone:
        assert phone.device == emulator.device


def test_open_takes_a_name_a_path_or_the_environments_choice(emulator, monkeypatch):
    name = emulator.device.rsplit("/", 1)[-1]
    monkeypatch.setattr(wqxefs._devices, "devices", lambda: ["/elsewhere/other", emulator.device])
    monkeypatch.delenv("WQXEFS_DEVICE", raising=False)
    for given in (name, emulator.device):
        with wqxefs.open(given) as phone:
            assert phone.device == emulator.device
    monkeypatch.setenv("WQXEFS_DEVICE", name)
    with wqxefs.open() as phone:
        assert phone.device == emulator.device
    with pytest.raises(wqxefs.NotConnected, match="no phone of that name is attached"):
        wqxefs.open("nobody")


def test_open_of_a_path_without_phone_fails_with_the_librarys_code(tmp_path):
    with pytest.raises(wqxefs.NotConnected) as raised:
        wqxefs.open(str(tmp_path / "nobody"))
    assert (raised.value.code, raised.value.name) == (wqxefs.EFS_ERR_DRIVER_NOT_FOUND, "EFS_ERR_DRIVER_NOT_FOUND")


def test_one_phone_at_a_time_and_a_closed_phone_refuses(emulator):
    phone = wqxefs.open(emulator.device)
    with pytest.raises(wqxefs.Error, match="another Phone is open"):
        wqxefs.open(emulator.device)
    phone.close()
    phone.close()
    assert phone.closed
    with pytest.raises(wqxefs.NotConnected, match="the Phone is closed"):
        phone.battery()
    with wqxefs.open(emulator.device) as again:
        assert again.battery() == 100


def test_info_tells_the_phones_device_information(start_phone):
    started = start_phone("--solution-version", "1", "--buffer-length", "8192", "--battery", "42")
    with wqxefs.open(started.device) as phone:
        assert phone.info() == wqxefs.Info(started.device, 1, 8192, 42)
        assert phone.battery() == 42


def test_short_commands(phone):
    assert phone.free_space("") == 123456789
    assert phone.free_space("music") == 123456789
    assert phone.app_info("clock") == "Clock 1.2"
    phone.user_command(1, 0xFFFFFFFF, b"ext bytes")
    phone.reset()
    assert phone.battery() == 100


def test_a_refused_request_raises_with_the_device_code(phone):
    with pytest.raises(wqxefs.PhoneError) as raised:
        phone.app_info("nothing")
    assert (raised.value.device_code, raised.value.name) == (0x1010, "PHONE_ERR_NO_APPLICATION")


@pytest.mark.parametrize("call", [
    lambda phone: phone.remove("x" * 129),
    lambda phone: phone.listdir("a\0b"),
    lambda phone: phone.app_info("n" * 141),
    lambda phone: phone.user_command(-1, 0),
    lambda phone: phone.user_command(0, 0, b"e" * 33),
])
def test_arguments_the_library_cannot_pass_are_refused(phone, call):
    with pytest.raises(ValueError) as raised:
        call(phone)
    assert isinstance(raised.value, wqxefs.InvalidArgument)
    assert phone.battery() == 100


def test_an_unplugged_phone_raises_not_connected(start_phone):
    started = start_phone("--unplug-at", "38")
    with wqxefs.open(started.device) as phone:
        with pytest.raises(wqxefs.NotConnected) as raised:
            phone.remove("anything")
        assert raised.value.code == wqxefs.EFS_ERR_DISCONNECTED
        with pytest.raises(wqxefs.NotConnected):
            phone.battery()
