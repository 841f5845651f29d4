"""Opens the sample project from Python on the stand-in engine, walks its model, writes a pyarrow table into
identifiers, runs a procedure on them, reads the result back as a pyarrow table and shows how an engine error
arrives.

    python examples/demo.py     (the engine from $STANDIN_ENGINE_DIR, else build/engine)
"""
import os
import pathlib

import pyarrow as pa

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


def move_a_table(api):
    # Index columns name the indices i and j; every other column is an identifier over them.
    table = pa.table({
        "i": ["a", "a", "b", "c"],
        "j": ["x", "y", "y", "z"],
        "p": [1.0, 2.0, 3.5, -4.25],
        "q": [10, 20, 30, 40],
    })
    api.multi_add_values_dataframe_arrow(table, {})
    print(f"Python: wrote a table of {table.num_rows} rows into p and q (both emptied first)")

    result = api.run_procedure("Scale", factor=10.0)
    print(f"Python: run_procedure('Scale', factor=10.0) returned {result}: pd := p * 10")

    back = api.get_multi_values_dataframe_arrow(["p", "pd"], [], True)
    print("Python: p and pd read back as one pyarrow table:")
    print_table(back)

    print(f"Python: get_values('q') = {api.get_values('q')}")


def print_table(table):
    """The table's schema, then its rows as aligned text."""
    print("  " + ", ".join(f"{field.name}: {field.type}" for field in table.schema))
    rows = [[str(value) for value in row.values()] for row in table.to_pylist()]
    widths = [max([len(name)] + [len(row[k]) for row in rows]) for k, name in enumerate(table.column_names)]
    for cells in [table.column_names] + rows:
        print("  " + "  ".join(cell.rjust(width) for cell, width in zip(cells, widths)))


def main():
    api = rezezez_ado.VeltoAPI(str(ENGINE_DIR), str(PROJECT), False)
    print(f"Python: project {PROJECT.name} is open (engine in {ENGINE_DIR})")

    show_model(api)
    run_a_procedure(api)
    move_a_table(api)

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
