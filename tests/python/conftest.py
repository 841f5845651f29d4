import ctypes
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
ENGINE_DIR = pathlib.Path(os.environ.get("STANDIN_ENGINE_DIR", ROOT / "build" / "engine"))
ENGINE_V314_DIR = ENGINE_DIR / "v314"
ENGINE_V314 = ENGINE_V314_DIR / "libvelto3.dll"
SAMPLE_PROJECT = ROOT / "examples" / "sample_project.json"

# The methods of VeltoAPI, in the order the module registers them.
VELTO_API_METHODS = [
    "add_attribute", "get_attribute", "create_procedure", "run_procedure", "create_identifier", "data_version",
    "get_value", "add_value", "get_set_values", "add_set_values", "get_values", "get_values_dataframe_arrow",
    "get_multi_values_dataframe_arrow", "add_values_dataframe_arrow", "multi_add_values_dataframe_arrow",
    "add_values", "identifier_empty", "get_identifier_cardinality", "get_exposed_identifiers", "walk_model",
    "get_identifier_info", "clear_identifier_info_map",
]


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


def run_python(code: str, *args: str, executable: str = sys.executable) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter (nothing loaded yet) with `args` as sys.argv[1:]."""
    return subprocess.run([executable, "-c", textwrap.dedent(code), *args], capture_output=True, text=True,
                          check=False)


@pytest.fixture
def api_args():
    """Constructor arguments that open the sample project on the 3.14 stand-in."""
    return str(ENGINE_V314_DIR), str(SAMPLE_PROJECT), False
