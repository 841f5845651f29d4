import subprocess
import sys


def test_module_imports_in_a_fresh_interpreter():
    result = subprocess.run([sys.executable, "-c", "import rezezez_ado; print(rezezez_ado.__name__)"],
                            capture_output=True, text=True, check=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "rezezez_ado"
