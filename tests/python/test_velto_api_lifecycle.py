import gc

import pytest

from conftest import ENGINE_V314, ENGINE_V314_DIR, SAMPLE_PROJECT, run_python
from rezezez_ado import VeltoAPI


def test_project_opens_once_and_closes_with_the_object(engine, api_args, capfd):
    api = VeltoAPI(*api_args)
    assert (engine.call_count("VeltoProjectOpenW"), engine.call_count("VeltoProjectClose")) == (1, 0)
    del api
    gc.collect()
    assert (engine.call_count("VeltoProjectOpenW"), engine.call_count("VeltoProjectClose")) == (1, 1)
    assert capfd.readouterr() == ("", "")


def test_empty_engine_directory_opens_and_closes_nothing(engine, capfd):
    api = VeltoAPI("", "", False)
    del api
    gc.collect()
    opened = engine.call_count("VeltoProjectOpenW") + engine.call_count("VeltoProjectOpenA")
    assert (opened, engine.call_count("VeltoProjectClose")) == (0, 0)
    assert capfd.readouterr() == ("", "")


def test_failing_close_is_reported_on_stderr(engine, api_args, capfd):
    api = VeltoAPI(*api_args)
    engine.inject_fault("VeltoProjectClose", code=3, message="not the current project")
    del api
    gc.collect()
    assert engine.call_count("VeltoProjectClose") == 1
    assert capfd.readouterr() == ("", "Could not close velto project properly\n")


def test_engine_directory_is_probed_when_nothing_is_loaded():
    # The module loads the engine from the directory; ctypes on the absolute path then gets the same
    # instance, whose call counts show the module's calls.
    result = run_python("""
        import ctypes, gc, os, sys
        import rezezez_ado
        api = rezezez_ado.VeltoAPI(sys.argv[1], sys.argv[2], False)
        engine = ctypes.CDLL(sys.argv[3], mode=os.RTLD_NOLOAD | os.RTLD_NOW)
        engine.StandInCallCount.restype = ctypes.c_longlong
        count = lambda name: engine.StandInCallCount(name.encode())
        print(count("VeltoProjectOpenW"), count("VeltoProjectClose"))
        del api
        gc.collect()
        print(count("VeltoProjectOpenW"), count("VeltoProjectClose"))
    """, str(ENGINE_V314_DIR), str(SAMPLE_PROJECT), str(ENGINE_V314))
    assert (result.returncode, result.stdout, result.stderr) == (0, "1 0\n1 1\n", "")


@pytest.mark.parametrize("ending", [
    "del api",
    "pass  # the object lives until the interpreter finalises",
    "raise SystemExit(0)",
])
def test_process_that_used_the_module_exits_cleanly(ending):
    result = run_python(f"""
        import sys
        import rezezez_ado
        api = rezezez_ado.VeltoAPI(sys.argv[1], sys.argv[2], True)
        {ending}
    """, str(ENGINE_V314_DIR), str(SAMPLE_PROJECT))
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


def test_module_teardown_releases_the_engine_it_kept():
    # The last object's interface stays in the process-wide slot after the object is gone; dropping
    # the module's release hook (as interpreter shutdown does) unloads the engine.
    result = run_python("""
        import gc, sys
        import rezezez_ado

        def engine_loaded():
            with open("/proc/self/maps") as maps:
                return sys.argv[3] in maps.read()

        api = rezezez_ado.VeltoAPI(sys.argv[1], sys.argv[2], False)
        del api
        gc.collect()
        print(engine_loaded())
        del rezezez_ado.__dict__["_engine_slot_release"]
        gc.collect()
        print(engine_loaded())
    """, str(ENGINE_V314_DIR), str(SAMPLE_PROJECT), str(ENGINE_V314))
    assert (result.returncode, result.stdout, result.stderr) == (0, "True\nFalse\n", "")
