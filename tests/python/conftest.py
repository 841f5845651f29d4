import ctypes
import gc
import json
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
        lib.StandInHandleFlags.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        lib.StandInLogLine.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        lib.StandInSignal.restype = None
        lib.StandInLogClear.restype = None
        lib.StandInLogEnable.restype = None
        lib.StandInReadBack.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]

    def reset(self):
        self.lib.StandInReset()

    def inject_fault(self, entry_point: str, *, skip=0, times=1, status=0, code=1, message=""):
        return self.lib.StandInInjectFault(entry_point.encode(), skip, times, status, code, message.encode())

    def call_count(self, exported_name: str) -> int:
        return self.lib.StandInCallCount(exported_name.encode())

    def open_project(self, path) -> int:
        handle = ctypes.c_int(0)
        if self.lib.VeltoProjectOpenW(str(path), ctypes.byref(handle)) != 1:
            raise RuntimeError(f"stand-in refused {path}: {self.last_error()}")
        return handle.value

    def live_handles(self, kind: int = 0) -> int:
        """0 all, 1 identifier, 2 procedure, 3 asynchronous run requests."""
        return self.lib.StandInLiveHandles(kind)

    def handle_flags(self, handle: int):
        flags = ctypes.c_int(0)
        return flags.value if self.lib.StandInHandleFlags(handle, ctypes.byref(flags)) == 1 else None

    def walk_mode(self) -> bool:
        return self.lib.StandInWalkMode() == 1

    def waiting_procedures(self) -> int:
        return self.lib.StandInWaitingProcedures()

    def signal(self):
        self.lib.StandInSignal()

    def log_clear(self):
        self.lib.StandInLogClear()

    def log_lines(self, prefix: str = "") -> list[str]:
        """The argument log, optionally only the lines of one entry point ("VeltoMeGetAttribute")."""
        lines = []
        for index in range(self.lib.StandInLogSize()):
            size = self.lib.StandInLogLine(index, None, 0)
            buffer = ctypes.create_string_buffer(size)
            self.lib.StandInLogLine(index, buffer, size)
            line = buffer.value.decode()
            if line.startswith(prefix + " ") or not prefix:
                lines.append(line)
        return lines

    def read_back(self, identifier: str):
        """An identifier's stored data as "label,label=value" lines, or None for an unknown name."""
        name = identifier.encode()
        size = self.lib.StandInReadBack(name, None, 0)
        if size < 0:
            return None
        buffer = ctypes.create_string_buffer(size)
        self.lib.StandInReadBack(name, buffer, size)
        return buffer.value.decode()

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


@pytest.fixture
def leaks():
    """Handles a test leaks on purpose (create_identifier / create_procedure from Python are never
    deleted); the handle balance expects exactly these to survive the test."""

    class Leaks:
        count = 0

    return Leaks()


@pytest.fixture(autouse=True)
def handle_balance(request):
    """Every engine handle a test's objects made is gone once they are: the live handles after the
    test (objects deleted) are the baseline plus the declared leaks, and walk mode is off."""
    if "engine" not in request.fixturenames:
        yield
        return
    standin = request.getfixturevalue("engine")
    expected = request.getfixturevalue("leaks")
    baseline = standin.live_handles()
    yield
    # A full collection costs more than most tests; it is needed only when objects in reference
    # cycles still hold handles, and then the count differs (declared leaks are never freed).
    if standin.live_handles() != baseline + expected.count:
        gc.collect()
    assert standin.live_handles() == baseline + expected.count, "engine handles left behind"
    assert not standin.walk_mode(), "walk mode left on"


def no_number(text: str, row: int, column: str, identifier: str, target: str = "double") -> str:
    """The refusal of a table text that is no number for a numeric identifier."""
    return (f"[copyDataframeToVelto] Text on row {row} of column '{column}' cannot be stored in identifier "
            f"'{identifier}': String value '{text}' contains invalid characters for conversion to {target}")


def write_project(directory: pathlib.Path, roots: list, name: str = "project.json") -> pathlib.Path:
    """Writes a stand-in project file (format in engine/README.md) and returns its path."""
    path = directory / name
    path.write_text(json.dumps({"roots": roots}), encoding="utf-8")
    return path


@pytest.fixture
def open_model(engine, tmp_path):
    """Opens a project (a list of roots, or a file) in the engine and returns a VeltoAPI over it.
    The object is made with an empty engine directory, so it neither opens nor closes the project:
    the handles it leaves behind stay visible to the handle balance."""
    from rezezez_ado import VeltoAPI

    def open_model(project, extended_handle_flags: bool = False):
        path = project if isinstance(project, (str, pathlib.Path)) else write_project(tmp_path, project)
        standin_handle = engine.open_project(path)
        assert standin_handle > 0
        return VeltoAPI("", "", extended_handle_flags)

    return open_model


@pytest.fixture
def open_walked(open_model):
    """open_model, then a walk from every root that starts the records of set Exposed afresh. Call it
    inside the test, so that the object and its handles are gone before the handle balance."""
    def open_walked(project):
        api = open_model(project)
        api.walk_model(0, "Exposed")
        return api

    return open_walked


def node_of(api, name: str) -> int:
    """The model-explorer node the walk recorded for `name`."""
    return api.get_identifier_info(name, False).me_handle


def run_python(code: str, *args: str, executable: str = sys.executable,
               timeout: float | None = None) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter (nothing loaded yet) with `args` as sys.argv[1:]. With a
    timeout, a process that hangs fails the test (subprocess.TimeoutExpired) instead of the suite."""
    return subprocess.run([executable, "-c", textwrap.dedent(code), *args], capture_output=True, text=True,
                          check=False, timeout=timeout)


@pytest.fixture
def api_args():
    """Constructor arguments that open the sample project on the 3.14 stand-in."""
    return str(ENGINE_V314_DIR), str(SAMPLE_PROJECT), False
