import ctypes

import pytest


def test_injected_fault_reads_back_through_last_error(engine):
    assert engine.inject_fault("VeltoProjectOpen", code=42, message="boom é€") == 1
    handle = ctypes.c_int(-1)
    status = engine.lib.VeltoProjectOpenW("does-not-matter.json", ctypes.byref(handle))
    assert status == 0
    assert handle.value == -1  # the failed call wrote nothing
    assert engine.last_error() == (1, 42, "boom é€")


def test_fault_skips_and_expires(engine):
    engine.inject_fault("VeltoProjectClose", skip=1, times=1, code=7, message="second close fails")
    codes = []
    for _ in range(3):
        assert engine.lib.VeltoProjectClose(123456, 0) == 0  # no project: the engine refuses too
        codes.append(engine.last_error()[1])
    assert codes[1] == 7
    assert codes[0] == codes[2] != 7


def test_call_counts_per_exported_name(engine):
    handle = ctypes.c_int(-1)
    for _ in range(3):
        engine.lib.VeltoProjectOpenW("missing.json", ctypes.byref(handle))
    assert engine.call_count("VeltoProjectOpenW") == 3
    assert engine.call_count("VeltoProjectOpenA") == 0
    engine.reset()
    assert engine.call_count("VeltoProjectOpenW") == 0


def test_unknown_entry_point_cannot_be_faulted(engine):
    assert engine.inject_fault("VeltoNoSuchEntryPoint") == 0


@pytest.mark.parametrize("message_length, expected_length", [(10, 10), (1023, 1023), (3000, 1023)])
def test_last_error_text_is_capped(engine, message_length, expected_length):
    engine.inject_fault("VeltoProjectOpen", code=5, message="x" * message_length)
    handle = ctypes.c_int()
    engine.lib.VeltoProjectOpenW("missing.json", ctypes.byref(handle))
    status, code, text = engine.last_error()
    assert (status, code, len(text)) == (1, 5, expected_length)
