import gc
import threading
import time

import pytest

from conftest import ENGINE_V314_DIR, SAMPLE_PROJECT, node_of, run_python
from rezezez_ado import ZivozIzException

TEXT = 1
PROCEDURE_HANDLES = 2

# Long enough that a run holding the interpreter lock would fail with the wait step's code 31 instead
# of hanging the suite; the test never depends on how long anything takes.
WAIT_TIMEOUT_MS = 20000

PROJECT = [{
    "name": "Model", "kind": "container", "attributes": {"1": "while waiting"},
    "children": [
        {"name": "Exposed", "kind": "set", "elements": ["hold"]},
        {"name": "hold", "kind": "procedure", "arguments": [{"name": "value", "storage": "integer"}],
         "body": [{"op": "wait", "timeout_ms": WAIT_TIMEOUT_MS}, {"op": "return", "argument": "value"}]},
    ],
}]


class BackgroundRun:
    """Runs the waiting procedure on another thread and keeps what the run gave."""

    def __init__(self, api, value):
        self.outcome = {}
        self.thread = threading.Thread(target=self._run, args=(api, value))

    def _run(self, api, value):
        try:
            self.outcome["result"] = api.run_procedure("hold", value=value)
        except BaseException as error:  # handed to the main thread's assertions
            self.outcome["error"] = error

    def start_and_wait_until_waiting(self, engine):
        self.thread.start()
        # Reaching this loop at all shows the interpreter lock was released by the run.
        while engine.waiting_procedures() == 0 and self.thread.is_alive():
            time.sleep(0.001)
        assert engine.waiting_procedures() == 1, self.outcome

    def finish(self, engine):
        engine.signal()
        self.thread.join()
        return self.outcome


def test_other_threads_run_python_and_use_the_object_while_a_procedure_waits(engine, open_model, capfd):
    api = open_model(PROJECT)
    api.walk_model(0, "Exposed")
    run = BackgroundRun(api, 17)
    run.start_and_wait_until_waiting(engine)

    squares = [n * n for n in range(1000)]
    assert sum(squares) == 332833500
    assert api.get_attribute(node_of(api, "Model"), TEXT) == "while waiting"
    assert run.thread.is_alive()

    assert run.finish(engine) == {"result": 17}
    del api
    gc.collect()
    assert capfd.readouterr().err == ""


def clear_the_map(api):
    api.clear_identifier_info_map()
    with pytest.raises(ZivozIzException, match="Identifier not found: hold"):
        api.get_identifier_info("hold", False)


def walk_again(api):
    api.walk_model(0, "Exposed")
    assert api.get_identifier_info("hold", False).procedure_handle == -1


@pytest.mark.parametrize("let_go", [clear_the_map, walk_again])
def test_a_handle_let_go_while_its_procedure_waits_is_deleted_when_the_run_ends(engine, open_model, let_go, capfd):
    api = open_model(PROJECT)
    api.walk_model(0, "Exposed")
    baseline = engine.live_handles(PROCEDURE_HANDLES)
    run = BackgroundRun(api, -4)
    run.start_and_wait_until_waiting(engine)

    let_go(api)
    assert engine.live_handles(PROCEDURE_HANDLES) == baseline + 1
    assert engine.call_count("VeltoProcedureHandleDelete") == 0

    assert run.finish(engine) == {"result": -4}
    assert engine.live_handles(PROCEDURE_HANDLES) == baseline
    assert engine.call_count("VeltoProcedureHandleDelete") == 1
    # The count is back too: the object warns about nothing.
    del api
    gc.collect()
    assert capfd.readouterr().err == ""


# The thread that finalises runs a procedure itself: a clean-up in __del__ of a module-level object
# or of garbage collected at exit, or an atexit handler. It gets the lock back and the script ends
# with its own status. A hang fails the test through the generous timeout.
CLEANUP_SCRIPT = """
    import atexit, gc, sys
    import rezezez_ado

    api = rezezez_ado.VeltoAPI(sys.argv[1], sys.argv[2], False)
    api.walk_model(0, "Exposed")

    class Session:
        def __init__(self, api):
            self.api = api

        def __del__(self):
            print("cleanup run:", self.api.run_procedure("Slow"), flush=True)

    {ending}
"""

HANG_TIMEOUT_S = 120


@pytest.mark.parametrize("ending, status", [
    pytest.param("session = Session(api)", 0, id="module-level-object"),
    pytest.param("session = Session(api)\n    sys.exit(5)", 5, id="module-level-object-exit-status"),
    pytest.param("gc.disable()\n    cycle = Session(api)\n    cycle.me = cycle\n    del cycle", 0,
                 id="garbage-collected-at-exit"),
    pytest.param('atexit.register(lambda: print("cleanup run:", api.run_procedure("Slow"), flush=True))', 0,
                 id="atexit-handler"),
])
def test_a_procedure_run_by_the_finalising_thread_comes_back(ending, status):
    result = run_python(CLEANUP_SCRIPT.format(ending=ending), str(ENGINE_V314_DIR), str(SAMPLE_PROJECT),
                        timeout=HANG_TIMEOUT_S)
    assert (result.returncode, result.stdout, result.stderr) == (status, "cleanup run: 7\n", "")
