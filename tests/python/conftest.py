import ctypes
import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
ENGINE_DIR = pathlib.Path(os.environ.get("STANDIN_ENGINE_DIR", ROOT / "build" / "engine"))
ENGINE_V314 = ENGINE_DIR / "v314" / "libvelto3.dll"
SAMPLE_PROJECT = ROOT / "examples" / "sample_project.json"


class StandIn:
    """The stand-in engine loaded by absolute path, so that every user in the process shares it."""

    def __init__(self, path: pathlib.Path):
        self.lib = ctypes.CDLL(str(path), mode=ctypes.RTLD_LOCAL)
        lib = self.lib
        lib.StandInReset.restype = None
        lib.StandInInjectFault.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_char_p]
        lib.StandInCallCount.argtypes = [ctypes.c_char_p]
        lib.StandInCallCount.restype = ctypes.c_longlong
        lib.VeltoAPILastErrorW.argtypes = [ctypes.POINTER(ctypes.c_int), ctypes.c_wchar_p]
        lib.VeltoProjectOpenW.argtypes = [ctypes.c_wchar_p, ctypes.POINTER(ctypes.c_int)]
        lib.VeltoProjectClose.argtypes = [ctypes.c_int, ctypes.c_int]

    def reset(self):
        self.lib.StandInReset()

    def inject_fault(self, entry_point: str, *, skip=0, times=1, status=0, code=1, message=""):
        return self.lib.StandInInjectFault(entry_point.encode(), skip, times, status, code, message.encode())

    def call_count(self, exported_name: str) -> int:
        return self.lib.StandInCallCount(exported_name.encode())

    def last_error(self):
        code = ctypes.c_int(-99)
        buffer = ctypes.create_unicode_buffer(4096)
        status = self.lib.VeltoAPILastErrorW(ctypes.byref(code), buffer)
        return status, code.value, buffer.value


@pytest.fixture(scope="session")
def standin():
    if not ENGINE_V314.exists():
        pytest.fail(f"stand-in engine not built: {ENGINE_V314}")
    engine = StandIn(ENGINE_V314)
    yield engine
    engine.reset()


@pytest.fixture
def engine(standin):
    standin.reset()
    yield standin
    standin.reset()
