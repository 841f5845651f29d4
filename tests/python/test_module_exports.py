"""The installed module exports its init function and nothing else."""
import subprocess
import sys

import pytest

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"),
                                reason="reads the ELF dynamic symbol table of a Linux build")


def test_the_init_function_is_the_only_dynamic_symbol_defined():
    import rezezez_ado

    listing = subprocess.run(["nm", "-D", "--defined-only", rezezez_ado.__file__], capture_output=True,
                             text=True, check=True).stdout
    # Nothing is left out: no linker or ABI symbol is defined either.
    names = [line.split()[-1] for line in listing.splitlines() if line.strip()]
    assert names == ["PyInit_rezezez_ado"]
