import subprocess
import sys
import textwrap

import pytest

from conftest import ENGINE_V314, ENGINE_V314_DIR, write_project

# The procedure waits far longer than any exit may take: an engine torn down at exit would wait
# for it (or hang for good in a forked child), so a process still alive after a fraction of the
# wait shows the fault.
WAIT_TIMEOUT_S = 600
ENDS_WITHIN_S = WAIT_TIMEOUT_S / 10

PROJECT = [{
    "name": "Model", "kind": "container",
    "children": [
        {"name": "Exposed", "kind": "set", "elements": ["Hold"]},
        {"name": "Hold", "kind": "procedure",
         "body": [{"op": "wait", "timeout_ms": WAIT_TIMEOUT_S * 1000}, {"op": "return", "value": 1}]},
    ],
}]

# A daemon thread is inside a waiting procedure step when the script ends.
SCRIPT = """
    import ctypes, gc, os, sys, threading, time, warnings
    import rezezez_ado

    def child_status(pid, within_s):
        # Polled, so that a child that hangs at its exit is ended here instead of outliving the test.
        deadline = time.monotonic() + within_s
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.01)
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return "still running"

    class SignalWhenCollected:
        def __init__(self, engine, handle):
            self.engine, self.handle = engine, handle
            self.finalizing, self.sleep = sys.is_finalizing, time.sleep
            self.cycle = self

        def __del__(self):
            assert self.finalizing()
            self.engine.StandInSignal()
            while self.engine.VeltoProcedureHandleDelete(self.handle) != 1:
                self.sleep(0.001)

    api = rezezez_ado.VeltoAPI(sys.argv[1], sys.argv[2], False)
    api.walk_model(0, "Exposed")
    engine = ctypes.CDLL(sys.argv[3], mode=os.RTLD_NOLOAD | os.RTLD_NOW)
    threading.Thread(target=lambda: api.run_procedure("Hold"), daemon=True).start()
    while engine.StandInWaitingProcedures() == 0:
        time.sleep(0.001)
    {ending}
"""

FORK_A_CHILD = """
    # Forking with a thread running is what this case is about.
    warnings.simplefilter("ignore", DeprecationWarning)
    pid = os.fork()
    if pid == 0:
        sys.exit(5)  # an ordinary exit: the interpreter finalises and the process's exit handlers run
    print("child:", child_status(pid, float(sys.argv[4])), flush=True)
"""

# Garbage left for the collection at exit signals the procedure once the interpreter is finalising
# and waits until the run has left the engine (its handle can then be deleted), so the run comes
# back to the module while the interpreter finalises.
SIGNAL_WHILE_FINALISING = textwrap.dedent("""
    gc.disable()
    SignalWhenCollected(engine, api.get_identifier_info("Hold", False).procedure_handle)
""")


@pytest.mark.parametrize("ending, status, output", [
    pytest.param("pass", 0, "", id="never-comes-back"),
    pytest.param("sys.exit(3)", 3, "", id="never-comes-back-exit-status"),
    pytest.param(FORK_A_CHILD, 0, "child: 5\n", id="forked-child"),
    pytest.param(SIGNAL_WHILE_FINALISING + "pass", 0, "", id="comes-back-while-finalising"),
    pytest.param(SIGNAL_WHILE_FINALISING + "sys.exit(3)", 3, "", id="comes-back-while-finalising-exit-status"),
])
def test_the_process_ends_with_its_own_status_while_a_procedure_runs(tmp_path, ending, status, output):
    script = textwrap.dedent(SCRIPT).format(ending=textwrap.dedent(ending))
    project = write_project(tmp_path, PROJECT)
    result = subprocess.run(
        [sys.executable, "-c", script, str(ENGINE_V314_DIR), str(project), str(ENGINE_V314), str(ENDS_WITHIN_S)],
        capture_output=True, text=True, check=False, timeout=2 * ENDS_WITHIN_S)
    assert (result.returncode, result.stdout, result.stderr) == (status, output, "")
