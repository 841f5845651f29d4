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

# A daemon thread is inside a waiting procedure step when the script ends; it never comes back.
SCRIPT = """
    import ctypes, os, sys, threading, time, warnings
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


@pytest.mark.parametrize("ending, status, output", [
    ("pass", 0, ""),
    ("sys.exit(3)", 3, ""),
    (FORK_A_CHILD, 0, "child: 5\n"),
])
def test_the_process_ends_with_its_own_status_while_a_procedure_waits(tmp_path, ending, status, output):
    script = textwrap.dedent(SCRIPT).format(ending=textwrap.dedent(ending))
    project = write_project(tmp_path, PROJECT)
    result = subprocess.run(
        [sys.executable, "-c", script, str(ENGINE_V314_DIR), str(project), str(ENGINE_V314), str(ENDS_WITHIN_S)],
        capture_output=True, text=True, check=False, timeout=2 * ENDS_WITHIN_S)
    assert (result.returncode, result.stdout, result.stderr) == (status, output, "")
