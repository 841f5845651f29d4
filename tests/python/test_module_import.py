import ast
import glob
import importlib
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import rezezez_ado
from conftest import VELTO_API_METHODS, run_python

MODULE_FILE = pathlib.Path(importlib.util.find_spec("rezezez_ado").origin)

IDENTIFIER_INFO_PROPERTIES = [
    "me_handle", "me_type", "data_handle", "velto_type", "dimension", "flags", "storage_type", "procedure_handle",
    "procedure_args_types",
]


def test_module_imports_first_thing_in_a_fresh_interpreter():
    result = run_python("import rezezez_ado; print(rezezez_ado.__name__)")
    assert (result.returncode, result.stdout, result.stderr) == (0, "rezezez_ado\n", "")


def dynamic_section(path):
    if shutil.which("readelf") is None:
        pytest.skip("readelf not installed")
    output = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", output)
    search_path = re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]", output)
    return needed, search_path


@pytest.mark.skipif(os.environ.get("REZEZEZ_SANITIZER_RUN") == "1",
                    reason="the sanitizer run imports the build folder's module, not the installed one")
def test_module_never_links_the_engine_and_finds_arrow_beside_it():
    needed, search_path = dynamic_section(MODULE_FILE)
    assert not [name for name in needed if "velto" in name.lower() or "tidewire" in name.lower()]
    assert [name for name in needed if name.startswith("libarrow_python.so")]
    assert search_path == ["$ORIGIN/pyarrow"]


def test_module_attributes_in_registration_order():
    public = [name for name in vars(rezezez_ado) if not name.startswith("_")]
    assert public == ["int_vector", "all_model_identifiers_map", "KeysView", "ValuesView", "ItemsView",
                      "identifier_info", "VeltoAPI", "VeltoException", "ZivozIzException"]


def test_velto_api_methods_in_table_order():
    assert [name for name in vars(rezezez_ado.VeltoAPI) if not name.startswith("_")] == VELTO_API_METHODS


def test_identifier_info_properties_in_order_and_read_only():
    properties = {name: value for name, value in vars(rezezez_ado.identifier_info).items()
                  if isinstance(value, property)}
    assert list(properties) == IDENTIFIER_INFO_PROPERTIES
    assert [name for name, value in properties.items() if value.fset is not None] == []


def test_identifier_info_has_no_constructor():
    with pytest.raises(TypeError, match="No constructor defined"):
        rezezez_ado.identifier_info()


def test_reimport_gives_the_same_module_and_exception_types():
    before = rezezez_ado.VeltoException, rezezez_ado.ZivozIzException
    del sys.modules["rezezez_ado"]
    try:
        again = importlib.import_module("rezezez_ado")
    finally:
        sys.modules["rezezez_ado"] = rezezez_ado
    assert again is rezezez_ado
    assert (again.VeltoException, again.ZivozIzException) == before


def test_import_fails_without_the_arrow_bridge():
    result = run_python("""
        import sys
        sys.modules["pyarrow.lib"] = None
        try:
            import rezezez_ado
        except ImportError as error:
            print(error)
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, "Failed to import pyarrow C++ API\n", "")


@pytest.mark.skipif(sys.version_info < (3, 12), reason="sub-interpreters declare their module support from 3.12")
def test_subinterpreter_import_is_refused():
    result = run_python("""
        import importlib, sys
        for name in ("_interpreters", "_xxsubinterpreters"):
            try:
                interpreters = importlib.import_module(name)
                break
            except ImportError:
                pass
        else:
            print("no sub-interpreter API")
            sys.exit(0)
        interpreter = interpreters.create()
        interpreters.run_string(interpreter, '''if True:
            import sys
            try:
                import rezezez_ado
            except ImportError as error:
                print("refused:", error)
            else:
                print("loaded")
            sys.stdout.flush()
        ''')
    """)
    assert result.returncode == 0, result.stderr
    if result.stdout == "no sub-interpreter API\n":
        pytest.skip("this interpreter has no sub-interpreter API")
    assert result.stdout == "refused: module rezezez_ado does not support loading in subinterpreters\n"


def other_minor_interpreters():
    """One CPython 3.x binary per minor version other than this one: system, local and pyenv installs."""
    pyenv_root = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))
    found = {}
    for pattern in ("/usr/bin/python3.*", "/usr/local/bin/python3.*", f"{pyenv_root}/versions/*/bin/python3.*"):
        for path in sorted(glob.glob(pattern)):
            match = re.fullmatch(r"python3\.(\d+)", os.path.basename(path))
            if match and int(match[1]) != sys.version_info.minor and os.access(path, os.X_OK):
                found.setdefault(int(match[1]), path)
    return [found[minor] for minor in sorted(found)] or [None]


@pytest.mark.parametrize("interpreter", other_minor_interpreters())
def test_interpreter_of_another_minor_version_is_refused(interpreter, tmp_path):
    if interpreter is None:
        pytest.skip("no CPython of another minor version installed")
    # Other interpreters accept a plain ".so"; Arrow's libraries are found beside it as in site-packages.
    (tmp_path / "rezezez_ado.so").symlink_to(MODULE_FILE)
    (tmp_path / "pyarrow").symlink_to(MODULE_FILE.parent / "pyarrow")
    # Lazy binding lets the entry point run although the module needs symbols of its own interpreter.
    result = run_python("""
        import os, sys
        sys.path.insert(0, sys.argv[1])
        sys.setdlopenflags(os.RTLD_LAZY)
        try:
            import rezezez_ado
            print(repr(("imported", sys.version)))
        except ImportError as error:
            print(repr((str(error), sys.version)))
    """, str(tmp_path), executable=interpreter)
    if result.returncode != 0 or "undefined symbol" in result.stdout:
        pytest.skip(f"{interpreter} cannot load the module: {result.stdout}{result.stderr}")
    message, version = ast.literal_eval(result.stdout)
    compiled = f"{sys.version_info.major}.{sys.version_info.minor}"
    assert message == (f"Python version mismatch: module was compiled for Python {compiled}, "
                       f"but the interpreter version is incompatible: {version}.")
