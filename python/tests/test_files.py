"""Listing, looking up, and changing the phone's files and folders."""

import pytest
import wqxefs


def test_listdir_gives_the_entries_without_dot_and_dotdot(phone, emulator):
    (emulator.root / "music" / "album").mkdir()
    assert list(phone.listdir("")) == [
        wqxefs.Entry("hello.txt", 13, False),
        wqxefs.Entry("music", 0, True),
    ]
    assert sorted(phone.listdir("music")) == [
        wqxefs.Entry("album", 0, True),
        wqxefs.Entry("song.mp3", 5000, False),
    ]
    assert list(phone.listdir("music/album")) == []


def test_the_top_folder_by_slash(phone):
    assert list(phone.listdir("/")) == list(phone.listdir(""))
    assert phone.free_space("/") == 123456789
    assert [entry.name for entry in phone.listdir("/music")] == ["song.mp3"]


def test_listing_progress_counts_the_records(phone):
    calls = []
    list(phone.listdir("", progress=lambda done, total: calls.append((done, total))))
    # The phone counts "." and ".." too.
    assert calls[0] == (0, 4) and calls[-1] == (4, 4)
    list(phone.listdir("", ui=True, progress=lambda done, total: calls.append((done, total))))
    assert calls[-1] == (4, 4)


def test_a_listing_of_a_missing_folder_raises(phone):
    with pytest.raises(wqxefs.PhoneError) as raised:
        phone.listdir("nowhere")
    assert raised.value.name == "PHONE_ERR_NOT_FOUND"


def test_stat_looks_an_entry_up_in_its_folder(phone):
    assert phone.stat("hello.txt") == wqxefs.Entry("hello.txt", 13, False)
    assert phone.stat("music/song.mp3") == wqxefs.Entry("song.mp3", 5000, False)
    assert phone.stat("music/") == wqxefs.Entry("music", 0, True)
    assert phone.stat("").is_dir
    assert phone.exists("music/song.mp3") and not phone.exists("music/nothing")
    with pytest.raises(wqxefs.NotFound):
        phone.stat("music/nothing")


def test_remove_rename_mkdir_rmdir_change_the_phones_files(phone, emulator):
    phone.mkdir("docs")
    assert (emulator.root / "docs").is_dir()
    phone.rename("hello.txt", "docs/greeting.txt")
    assert (emulator.root / "docs" / "greeting.txt").read_bytes() == b"hello, phone\n"
    assert not (emulator.root / "hello.txt").exists()
    phone.remove("docs/greeting.txt")
    phone.rmdir("docs")
    assert sorted(path.name for path in emulator.root.iterdir()) == ["music"]


@pytest.mark.parametrize("call, name", [
    (lambda phone: phone.remove("nothing"), "PHONE_ERR_NOT_FOUND"),
    (lambda phone: phone.rename("hello.txt", "music"), "PHONE_ERR_EXISTS"),
    (lambda phone: phone.mkdir("music"), "PHONE_ERR_EXISTS"),
    (lambda phone: phone.rmdir("music"), "PHONE_ERR_NOT_EMPTY"),
    (lambda phone: phone.read_bytes("nothing"), "PHONE_ERR_NOT_FOUND"),
    (lambda phone: phone.write_bytes("../outside", b"x"), "PHONE_ERR_BAD_PATH"),
])
def test_refused_changes_raise_phone_errors(phone, call, name):
    with pytest.raises(wqxefs.PhoneError) as raised:
        call(phone)
    assert raised.value.name == name and raised.value.device_code is not None


def test_every_entry_of_a_folder_of_3000_is_listed_and_found(phone, emulator):
    camera = emulator.root / "DCIM"
    camera.mkdir()
    names = ["IMG_%05d.jpg" % number for number in range(3000)]
    for name in names:
        (camera / name).write_bytes(name.encode())
    entries = list(phone.listdir("DCIM"))
    assert sorted(entry.name for entry in entries) == names
    last = sorted(entries)[-1]
    assert phone.exists("DCIM/" + last.name)
    assert phone.stat("/DCIM/" + last.name) == wqxefs.Entry(last.name, len(last.name), False)
    assert not phone.exists("DCIM/IMG_03000.jpg")
