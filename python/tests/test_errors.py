"""The exceptions made from the library's last-error codes."""

import pytest
import wqxefs
from wqxefs import _callbacks
from wqxefs._errors import from_last_error


@pytest.mark.parametrize("code, kind, name", [
    (2, wqxefs.NotConnected, "EFS_ERR_DISCONNECTED"),
    (3, wqxefs.NotConnected, "EFS_ERR_DRIVER_NOT_FOUND"),
    (4, wqxefs.NotConnected, "EFS_ERR_OPEN_FAILED"),
    (257, wqxefs.NotConnected, "EFS_ERR_LINK_LOST"),
    (260, wqxefs.Stopped, "EFS_ERR_STOPPED"),
    (263, wqxefs.Timeout, "EFS_ERR_TIMEOUT"),
    (6, wqxefs.InvalidArgument, "EFS_ERR_INVALID_ARG"),
    (8, wqxefs.Error, "EFS_ERR_NOT_ENOUGH_MEMORY"),
    (264, wqxefs.Error, "EFS_ERR_SOURCE_FAILED"),
    (0, wqxefs.Error, "EFS_ERR_NONE"),
])
def test_library_codes_have_their_class_and_name(code, kind, name):
    error = from_last_error("cannot read /a", code)
    assert type(error) is kind
    assert (error.code, error.name, error.device_code) == (code, name, None)
    assert str(error).startswith("cannot read /a: %s (%d): " % (name, code))


@pytest.mark.parametrize("code, kind, name", [
    (0x1000, wqxefs.NotFound, "PHONE_ERR_NOT_FOUND"),
    (0x1001, wqxefs.PhoneError, "PHONE_ERR_EXISTS"),
    (0x1234, wqxefs.PhoneError, "device error 0x1234"),
    (-1, wqxefs.PhoneError, "device error 0xFFFFFFFF"),
])
def test_other_codes_are_the_phones_own(code, kind, name):
    error = from_last_error("cannot remove /a", code)
    assert type(error) is kind
    assert (error.code, error.name, error.device_code) == (code, name, code & 0xFFFFFFFF)
    assert "(0x%X)" % (code & 0xFFFFFFFF) in str(error)


def test_every_error_is_a_wqxefs_error_and_bad_arguments_are_value_errors():
    for kind in (wqxefs.NotConnected, wqxefs.Timeout, wqxefs.Stopped, wqxefs.PhoneError,
                 wqxefs.InvalidArgument, wqxefs.NotFound, wqxefs.LibraryNotFound):
        assert issubclass(kind, wqxefs.Error)
    assert issubclass(wqxefs.InvalidArgument, ValueError)
    # A missing file on the phone is caught as a missing local one is.
    assert issubclass(wqxefs.NotFound, wqxefs.PhoneError) and issubclass(wqxefs.NotFound, FileNotFoundError)


def test_the_texts_are_the_librarys_and_alerts_are_told_in_english():
    assert from_last_error("x", 8).text == "the library could not allocate the memory it needs"
    assert from_last_error("x", 0x1000, "a note").text == "no such file or folder; a note"
    assert _callbacks.alert_meaning("Error! BulkOut \uc73c\ub85c\uc758 \uc4f0\uae30 \uc2e4\ud328 : 31").startswith(
        "the driver refused a write to the phone (system error 31, ERROR_GEN_FAILURE: ")
    assert _callbacks.alert_meaning("WQXFileManager DLL Error! Duplicate SendPacket called") == (
        "the library refused a request while another one was running")
