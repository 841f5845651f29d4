"""Opens the sample project from Python on the stand-in engine, walks its model, runs a procedure and shows
how an engine error arrives.

    python examples/demo.py     (the engine from $STANDIN_ENGINE_DIR, else build/engine)
"""
import os
import pathlib

import rezezez_ado

ROOT = pathlib.Path(__file__).resolve().parents[1]
ENGINE_DIR = pathlib.Path(os.environ.get("STANDIN_ENGINE_DIR", ROOT / "build" / "engine")).resolve() / "v314"
PROJECT = ROOT / "examples" / "sample_project.json"


ME_TYPES = {1: "set", 4: "index", 10: "parameter", 11: "element parameter", 12: "string parameter",
            20: "variable", 30: "type 51", 100: "procedure"}
STORAGE = {0: "-", 1: "double", 2: "integer", 3: "binary", 4: "string"}


def show_model(api):
    api.walk_model(0, "Exposed")
    names = ["I", "i", "J", "Cal", "t", "p", "q", "s", "e", "v", "SetP", "Scale"]
    print(f"Python: walked the model; set Exposed lists {list(api.get_exposed_identifiers('Exposed'))}")
    print(f"  {'identifier':<10} {'kind':<18} {'storage':<8} {'values':>6} {'indices':>7}")
    for name in names:
        info = api.get_identifier_info(name, True)
        kind = ME_TYPES.get(info.me_type, f"ME type {info.me_type}")
        if info.procedure_handle != -1:
            print(f"  {name:<10} {kind:<18} {len(info.procedure_args_types)} arguments")
            continue
        indices = api.get_identifier_cardinality(info.data_handle) if info.data_handle != -1 else 0
        print(f"  {name:<10} {kind:<18} {STORAGE.get(info.storage_type, '?'):<8} {info.dimension:>6} {indices:>7}")


def run_a_procedure(api):
    setp = api.get_identifier_info("SetP", False)
    print(f"Python: SetP's body is {api.get_attribute(setp.me_handle, 9)!r}")
    before = api.data_version("p")
    result = api.run_procedure("SetP", value=2.5, col="y", note="from Python")
    print(f"Python: run_procedure('SetP', value=2.5, col='y', note='from Python') returned {result}; "
          f"p's data version {before} -> {api.data_version('p')}")


def main():
    api = rezezez_ado.VeltoAPI(str(ENGINE_DIR), str(PROJECT), False)
    print(f"Python: project {PROJECT.name} is open (engine in {ENGINE_DIR})")

    show_model(api)
    run_a_procedure(api)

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
