"""Opens the sample project from Python on the stand-in engine and shows how an engine error arrives.

    python examples/demo.py     (the engine from $STANDIN_ENGINE_DIR, else build/engine)
"""
import os
import pathlib

import rezezez_ado

ROOT = pathlib.Path(__file__).resolve().parents[1]
ENGINE_DIR = pathlib.Path(os.environ.get("STANDIN_ENGINE_DIR", ROOT / "build" / "engine")).resolve() / "v314"
PROJECT = ROOT / "examples" / "sample_project.json"


def main():
    api = rezezez_ado.VeltoAPI(str(ENGINE_DIR), str(PROJECT), False)
    print(f"Python: project {PROJECT.name} is open (engine in {ENGINE_DIR})")

    missing = PROJECT.with_name("no_such_project.json")
    try:
        rezezez_ado.VeltoAPI(str(ENGINE_DIR), str(missing), False)
    except rezezez_ado.VeltoException as error:
        print(f"Python: opening {missing.name} raised VeltoException")
        print(f"  message: {error}")
        print(f"  code:    {error.code}")

    del api
    print("Python: project closed")


if __name__ == "__main__":
    main()
