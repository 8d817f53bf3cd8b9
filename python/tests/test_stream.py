"""Packet mode: the emulator echoes every message the host sends."""

import os

import pytest
import wqxefs

#: Seconds a test waits for bytes that must come.
ARRIVAL_LIMIT = 20.0


def receive(stream, count):
    received = b""
    while len(received) < count:
        received += stream.recv(timeout=ARRIVAL_LIMIT)
    return received


def test_bytes_go_to_the_phone_and_come_back(start_phone):
    started = start_phone("--buffer-length", "4096")
    data = os.urandom(50_000)
    with wqxefs.open(started.device) as phone:
        with phone.stream() as stream:
            stream.send(b"ping")
            assert receive(stream, 4) == b"ping"
            # Sent in pieces of the buffer length, echoed piece by piece.
            stream.send(data)
            assert receive(stream, len(data)) == data
            with pytest.raises(wqxefs.Timeout):
                stream.recv(timeout=0.2)
        assert stream.closed
        assert phone.battery() == 100


def test_the_phones_other_calls_wait_for_the_stream_to_close(phone):
    stream = phone.stream()
    with pytest.raises(wqxefs.Error, match="close it first"):
        phone.listdir("")
    stream.close()
    stream.close()
    with pytest.raises(wqxefs.NotConnected):
        stream.send(b"late")
    assert [entry.name for entry in phone.listdir("")] == ["hello.txt", "music"]


def test_closing_the_phone_closes_its_stream(phone):
    stream = phone.stream()
    phone.close()
    assert stream.closed and phone.closed


def test_a_refused_packet_mode_raises_and_leaves_the_phone_usable(start_phone):
    started = start_phone("--error-on", "20")
    with wqxefs.open(started.device) as phone:
        with pytest.raises(wqxefs.PhoneError) as raised:
            phone.stream()
        assert raised.value.name == "PHONE_ERR_INJECTED"
        assert phone.battery() == 100


def test_receiving_from_a_phone_that_went_away_raises(emulator):
    with wqxefs.open(emulator.device) as phone:
        with phone.stream() as stream:
            emulator.stop()
            with pytest.raises(wqxefs.NotConnected):
                stream.recv(timeout=ARRIVAL_LIMIT)
            with pytest.raises(wqxefs.NotConnected):
                stream.send(b"late")
