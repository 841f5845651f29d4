"""Speed and memory of the module's table transfers against its dictionary transfers and the engine's floor.

    BENCH_ROWS=<n> python bench/transfer_bench.py [--floor <bench_floor program>]

Data: every (i, j) pair of sets I (1,000 labels) and J (10,000 labels) once, 10,000,000 rows in a seeded shuffled
order, one double p per row; a second case has 10 x 1,000,000 labels. BENCH_ROWS scales both cases, keeping the
proportion of the label counts. The sets hold their labels when the project opens; p starts empty and is emptied
(not timed) before each write.

Each measurement runs in a fresh interpreter, so that one case's memory never shows in another's. The Arrow paths
and the floor give the median of three runs after a warm-up; the dictionary paths run once. Every write is read back
from the engine and compared with its input, every read with the expected table; a mismatch prints what differs and
the exit status is 1; a measurement that cannot run at all gives 2. A missed target prints "missed" and leaves the
exit status alone. The last lines are one
"RATIO" line per target.

The engine is the stand-in from $STANDIN_ENGINE_DIR (else build/engine); the floor program is --floor, else
$BENCH_FLOOR, else build/bench/bench_floor.
"""
import argparse
import ctypes
import gc
import json
import math
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import pyarrow as pa
import pyarrow.compute as pc
import pyarrow.csv as pacsv

ROOT = pathlib.Path(__file__).resolve().parents[1]
ENGINE_DIR = pathlib.Path(os.environ.get("STANDIN_ENGINE_DIR", ROOT / "build" / "engine")).resolve() / "v314"
ENGINE_LIBRARY = ENGINE_DIR / "libvelto3.dll"
DEFAULT_FLOOR = pathlib.Path(os.environ.get("BENCH_FLOOR", ROOT / "build" / "bench" / "bench_floor"))

FULL_ROWS = 10_000_000
SEED = 20240101
RUNS = 3
# Full-size label counts (I, J) of each case.
CASES = {"10k": (1_000, 10_000), "1M": (10, 1_000_000)}

MISMATCH_EXIT = 3  # a worker's exit status for a wrong transfer


class Mismatch(Exception):
    """A transfer gave data other than what was written or expected."""


# --- the data ---------------------------------------------------------------------------------------------------

def label_counts(rows: int, full_i: int, full_j: int) -> tuple[int, int]:
    """Label counts of I and J for `rows` rows, in the proportion of the full-size counts."""
    if rows == full_i * full_j:
        return full_i, full_j
    count_i = max(1, round(math.sqrt(rows * full_i / full_j)))
    return count_i, max(1, rows // count_i)


def labels(prefix: str, count: int) -> list[str]:
    # Zero-padded, so that text order is set order and a sorted table is in tuple order.
    width = len(str(count - 1))
    return [f"{prefix}{n:0{width}d}" for n in range(count)]


def write_project(folder: pathlib.Path, count_i: int, count_j: int) -> None:
    children = [
        {"name": "I", "kind": "set", "elements": labels("i", count_i), "children": [{"name": "i", "kind": "index"}]},
        {"name": "J", "kind": "set", "elements": labels("j", count_j), "children": [{"name": "j", "kind": "index"}]},
        {"name": "p", "kind": "parameter", "index": ["i", "j"], "storage": "double"},
        {"name": "Exposed", "kind": "set"},
    ]
    project = {"roots": [{"name": "Bench", "kind": "container", "children": children}]}
    (folder / "project.json").write_text(json.dumps(project), encoding="utf-8")
    (folder / "case.json").write_text(json.dumps({"count_i": count_i, "count_j": count_j}), encoding="utf-8")


class Data:
    """The rows of one case: the input table in shuffled order and the same rows in tuple order."""

    def __init__(self, folder: pathlib.Path):
        case = json.loads((folder / "case.json").read_text(encoding="utf-8"))
        self.count_i, self.count_j = case["count_i"], case["count_j"]
        self.rows = self.count_i * self.count_j
        # A seeded permutation of the pair numbers 0 .. rows-1; pair n is (n // count_j, n % count_j).
        pair = pc.sort_indices(pc.random(self.rows, initializer=SEED)).cast(pa.int64())
        self.ordinal_i = pc.divide(pair, self.count_j)
        self.ordinal_j = pc.subtract(pair, pc.multiply(self.ordinal_i, self.count_j))
        values = pc.add(pc.multiply(pair.cast(pa.float64()), 0.25), 1.0)  # never the default 0
        self.table = pa.table({
            "i": pc.take(pa.array(labels("i", self.count_i)), self.ordinal_i),
            "j": pc.take(pa.array(labels("j", self.count_j)), self.ordinal_j),
            "p": values,
        })
        del pair, values

    def expected(self) -> pa.Table:
        """The rows in tuple order, as a read gives them."""
        order = pc.sort_indices(pc.add(pc.multiply(self.ordinal_i, self.count_j), self.ordinal_j))
        return self.table.take(order)

    def write_floor_input(self, folder: pathlib.Path) -> None:
        (folder / "I.labels").write_text("\n".join(labels("i", self.count_i)) + "\n", encoding="ascii")
        (folder / "J.labels").write_text("\n".join(labels("j", self.count_j)) + "\n", encoding="ascii")
        for name, column in (("I.rows", self.ordinal_i.cast(pa.int32())), ("J.rows", self.ordinal_j.cast(pa.int32())),
                             ("p.values", self.table.column("p").combine_chunks())):
            # The raw values, native byte order: the floor reads them as int32 / double arrays.
            width = column.type.bit_width // 8
            data = memoryview(column.buffers()[1])
            (folder / name).write_bytes(data[column.offset * width:(column.offset + len(column)) * width])


# --- comparisons ------------------------------------------------------------------------------------------------

def plain(table: pa.Table) -> pa.Table:
    """Columns i, j as utf8 and p as double, one chunk each, for comparison."""
    return pa.table({name: table.column(name).cast(kind).combine_chunks()
                     for name, kind in (("i", pa.string()), ("j", pa.string()), ("p", pa.float64()))})


def first_difference(got: pa.Table, expected: pa.Table) -> str:
    for name in expected.column_names:
        a, b = got.column(name), expected.column(name)
        if a.equals(b):
            continue
        differs = pc.invert(pc.fill_null(pc.equal(a, b), False))
        row = pc.index(differs, True).as_py()
        return f"column {name} row {row}: got {a[row].as_py()!r}, expected {b[row].as_py()!r}"
    return "the tables differ"


def compare_table(what: str, got: pa.Table, expected: pa.Table) -> None:
    """Raises Mismatch unless `got`, sorted by its labels, holds the rows of `expected` (in tuple order)."""
    if sorted(got.column_names) != sorted(expected.column_names):
        raise Mismatch(f"{what}: columns {got.column_names}, expected {expected.column_names}")
    if got.num_rows != expected.num_rows:
        raise Mismatch(f"{what}: {got.num_rows} rows, expected {expected.num_rows}")
    got = plain(got)
    if got.equals(expected):
        return
    got = got.sort_by([("i", "ascending"), ("j", "ascending")])
    if not got.equals(expected):
        raise Mismatch(f"{what}: {first_difference(got, expected)}")


# --- a worker: one measurement in a fresh interpreter -------------------------------------------------------------

class Worker:
    def __init__(self, folder: pathlib.Path):
        import rezezez_ado  # the module under measurement, only where it is measured

        self.data = Data(folder)
        self.expected = plain(self.data.expected())
        self.api = rezezez_ado.VeltoAPI(str(ENGINE_DIR), str(folder / "project.json"), False)
        # The file the module loaded; the hooks below are only meaningful on that very copy.
        self.engine = ctypes.CDLL(str(ENGINE_LIBRARY), mode=ctypes.RTLD_LOCAL)
        self.engine.StandInValueStoreBytes.restype = ctypes.c_longlong
        self.engine.StandInCallCount.restype = ctypes.c_longlong
        self.engine.StandInCallCount.argtypes = [ctypes.c_char_p]
        self.engine.StandInReadBack.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
        if self.engine.StandInCallCount(b"VeltoProjectOpenW") < 1:
            raise RuntimeError(f"the module did not load {ENGINE_LIBRARY}")
        self.engine.StandInLogEnable(0)  # the floor logs nothing either
        self.api.walk_model(0, "Exposed")
        self.p_handle = self.api.get_identifier_info("p", True).data_handle

    def empty(self) -> None:
        self.api.identifier_empty(self.p_handle)

    def store_bytes(self) -> int:
        return self.engine.StandInValueStoreBytes()

    def check_engine_holds_input(self, what: str) -> None:
        """Compares what the engine stores for p, read straight from the stand-in, with the input."""
        size = self.engine.StandInReadBack(b"p", None, 0)
        buffer = ctypes.create_string_buffer(size)
        self.engine.StandInReadBack(b"p", buffer, size)
        text = buffer.raw[:size - 1]
        if not text:
            if self.data.rows:
                raise Mismatch(f"{what}: p holds no values, {self.data.rows} written")
            return
        stored = pacsv.read_csv(
            pa.BufferReader(text), read_options=pacsv.ReadOptions(column_names=["tuple", "p"]),
            parse_options=pacsv.ParseOptions(delimiter="=", quote_char=False),
            convert_options=pacsv.ConvertOptions(column_types={"tuple": pa.string(), "p": pa.float64()}))
        expected = pa.table({
            "tuple": pc.binary_join_element_wise(self.expected.column("i"), self.expected.column("j"), ","),
            "p": self.expected.column("p")})
        stored = pa.table({name: stored.column(name).combine_chunks() for name in ("tuple", "p")})
        if stored.num_rows != expected.num_rows:
            raise Mismatch(f"{what}: p holds {stored.num_rows} values, {expected.num_rows} written")
        if not stored.equals(expected):
            raise Mismatch(f"{what}: the engine holds {first_difference(stored, expected)}")

    def write_arrow(self) -> float:
        self.empty()
        start = time.perf_counter()
        self.api.add_values_dataframe_arrow("p", self.data.table, {})
        return time.perf_counter() - start

    def read_arrow(self) -> tuple[float, pa.Table]:
        start = time.perf_counter()
        result = self.api.get_values_dataframe_arrow("p", [])
        return time.perf_counter() - start, result


def peak_reset() -> bool:
    try:
        with open("/proc/self/clear_refs", "w", encoding="ascii") as refs:
            refs.write("5")
        return True
    except OSError:
        return False


def memory_status(field: str) -> int:
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no {field} in /proc/self/status")


def measure_peak(call):
    """Runs `call`; returns its result and the rise of the peak resident size over the resident size before."""
    gc.collect()
    pa.default_memory_pool().release_unused()
    if not peak_reset():
        raise RuntimeError("cannot reset the peak resident size through /proc/self/clear_refs")
    before = memory_status("VmRSS")
    result = call()
    return result, memory_status("VmHWM") - before


def work_arrow(worker: Worker) -> dict:
    writes = []
    for run in range(RUNS + 1):
        seconds = worker.write_arrow()
        worker.check_engine_holds_input(f"Arrow write, run {run}")
        if run:
            writes.append(seconds)
    reads = []
    for run in range(RUNS + 1):
        seconds, result = worker.read_arrow()
        compare_table(f"Arrow read, run {run}", result, worker.expected)
        del result
        if run:
            reads.append(seconds)
    return {"rows": worker.data.rows, "write_seconds": statistics.median(writes),
            "read_seconds": statistics.median(reads)}


def work_dict(worker: Worker) -> dict:
    table = worker.data.table
    worker.empty()
    start = time.perf_counter()
    values = dict(zip(zip(table.column("i").to_pylist(), table.column("j").to_pylist()),
                      table.column("p").to_pylist()))
    worker.api.add_values("p", values, {})
    write_seconds = time.perf_counter() - start
    del values
    worker.check_engine_holds_input("dictionary write")

    start = time.perf_counter()
    values = worker.api.get_values("p")
    read_seconds = time.perf_counter() - start
    keys = list(values)
    got = pa.table({"i": pa.array([key[0] for key in keys], pa.string()),
                    "j": pa.array([key[1] for key in keys], pa.string()),
                    "p": pa.array(list(values.values()), pa.float64())})
    compare_table("dictionary read", got, worker.expected)
    return {"rows": worker.data.rows, "write_seconds": write_seconds, "read_seconds": read_seconds}


def work_memory_write(worker: Worker) -> dict:
    worker.empty()
    store = worker.store_bytes()
    _, rise = measure_peak(lambda: worker.api.add_values_dataframe_arrow("p", worker.data.table, {}))
    store_growth = worker.store_bytes() - store
    worker.check_engine_holds_input("Arrow write (memory)")
    return {"rise": rise, "store_growth": store_growth, "table_bytes": worker.data.table.nbytes}


def work_memory_read(worker: Worker) -> dict:
    worker.api.add_values_dataframe_arrow("p", worker.data.table, {})
    worker.check_engine_holds_input("Arrow write before the read (memory)")
    worker.data.table = None  # the read starts with only the engine's data and the expected table
    store = worker.store_bytes()
    result, rise = measure_peak(lambda: worker.api.get_values_dataframe_arrow("p", []))
    store_growth = worker.store_bytes() - store
    compare_table("Arrow read (memory)", result, worker.expected)
    return {"rise": rise, "store_growth": store_growth, "table_bytes": result.nbytes}


WORK = {"arrow": work_arrow, "dict": work_dict, "memory-write": work_memory_write, "memory-read": work_memory_read}


def run_worker(mode: str, folder: pathlib.Path) -> int:
    try:
        result = WORK[mode](Worker(folder))
    except Mismatch as mismatch:
        print(f"MISMATCH {mismatch}", flush=True)
        return MISMATCH_EXIT
    print("RESULT " + json.dumps(result), flush=True)
    return 0


# --- the driver -------------------------------------------------------------------------------------------------

class Failed(Exception):
    def __init__(self, message: str, mismatch: bool):
        super().__init__(message)
        self.mismatch = mismatch


def launch(mode: str, folder: pathlib.Path) -> dict:
    print(f"  {mode} ({folder.name}) ...", flush=True)
    done = subprocess.run([sys.executable, str(pathlib.Path(__file__).resolve()), "--worker", mode, str(folder)],
                          capture_output=True, text=True, check=False)
    lines = done.stdout.splitlines()
    for line in lines:
        if line.startswith("MISMATCH "):
            raise Failed(f"{mode} ({folder.name}): wrong transfer: {line[len('MISMATCH '):]}", True)
    results = [line for line in lines if line.startswith("RESULT ")]
    if done.returncode != 0 or not results:
        detail = (done.stderr.strip().splitlines() or ["(no output)"])[-1]
        raise Failed(f"{mode} ({folder.name}) did not run: {detail}", False)
    result = json.loads(results[-1][len("RESULT "):])
    print("    " + ", ".join(f"{key} {value:.4g}" for key, value in result.items()), flush=True)
    return result


def launch_floor(floor: pathlib.Path, folder: pathlib.Path) -> dict:
    print(f"  floor ({folder.name}) ...", flush=True)
    done = subprocess.run([str(floor), str(ENGINE_LIBRARY), str(folder)], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        detail = (done.stderr.strip().splitlines() or ["(no output)"])[-1]
        raise Failed(f"floor did not run: {detail}", "read back" in detail or "row " in detail)
    figures = {}
    for line in done.stdout.splitlines():
        if line.startswith("FLOOR "):
            key, value = line[len("FLOOR "):].split("=")
            figures[key] = float(value)
    return figures


def rate(rows: int, seconds: float) -> float:
    return rows / seconds if seconds > 0 else math.inf


def millions(rows_per_second: float) -> str:
    return f"{rows_per_second / 1e6:.2f}M rows/s"


def bench(rows: int, floor: pathlib.Path) -> int:
    failures = []
    figures = {}
    with tempfile.TemporaryDirectory(prefix="transfer_bench_") as scratch:
        folders = {}
        for case, (full_i, full_j) in CASES.items():
            count_i, count_j = label_counts(rows, full_i, full_j)
            folders[case] = pathlib.Path(scratch) / case
            folders[case].mkdir()
            write_project(folders[case], count_i, count_j)
            print(f"case {case}: {count_i} x {count_j} labels, {count_i * count_j} rows", flush=True)
        Data(folders["10k"]).write_floor_input(folders["10k"])

        steps = [("arrow", "10k"), ("arrow", "1M"), ("dict", "10k"), ("memory-write", "10k"), ("memory-read", "10k")]
        for mode, case in steps:
            try:
                figures[(mode, case)] = launch(mode, folders[case])
            except Failed as failure:
                print(failure, flush=True)
                failures.append(failure)
        try:
            figures[("floor", "10k")] = launch_floor(floor, folders["10k"])
        except Failed as failure:
            print(failure, flush=True)
            failures.append(failure)

    print()
    arrow, arrow_1m = figures.get(("arrow", "10k")), figures.get(("arrow", "1M"))
    dictionary, floor_figures = figures.get(("dict", "10k")), figures.get(("floor", "10k"))
    rates = {}
    for name, figure in (("Arrow", arrow), ("Arrow 1M labels", arrow_1m), ("dictionary", dictionary)):
        if figure:
            rates[name] = (rate(figure["rows"], figure["write_seconds"]), rate(figure["rows"], figure["read_seconds"]))
            print(f"{name + ' paths':<24} write {millions(rates[name][0]):>18}   read {millions(rates[name][1]):>18}"
                  f"   ({figure['rows']} rows)")
    if floor_figures:
        rates["floor"] = (floor_figures["write_rows_per_s"], floor_figures["read_rows_per_s"])
        print(f"{'engine floor':<24} write {millions(rates['floor'][0]):>18}   read {millions(rates['floor'][1]):>18}")
    for direction in ("write", "read"):
        memory = figures.get((f"memory-{direction}", "10k"))
        if memory:
            print(f"{'Arrow ' + direction + ' peak memory':<24} {memory['rise'] / 2**20:.1f} MiB rise, value store "
                  f"{memory['store_growth'] / 2**20:+.1f} MiB, table {memory['table_bytes'] / 2**20:.1f} MiB")

    def speed_ratio(a: str, b: str, k: int):
        return rates[a][k] / rates[b][k] if a in rates and b in rates else None

    def per_row_ratio(k: int):
        # Seconds per row, 1M labels over 10k labels.
        if "Arrow" not in rates or "Arrow 1M labels" not in rates:
            return None
        return rates["Arrow"][k] / rates["Arrow 1M labels"][k]

    def memory_ratio(direction: str):
        memory = figures.get((f"memory-{direction}", "10k"))
        if not memory or memory["table_bytes"] <= 0:
            return None
        return (memory["rise"] - memory["store_growth"]) / memory["table_bytes"]

    targets = [
        ("write_arrow_vs_dict", speed_ratio("Arrow", "dictionary", 0), ">=", 10),
        ("read_arrow_vs_dict", speed_ratio("Arrow", "dictionary", 1), ">=", 10),
        ("write_arrow_vs_floor", speed_ratio("Arrow", "floor", 0), ">=", 0.33),
        ("read_arrow_vs_floor", speed_ratio("Arrow", "floor", 1), ">=", 0.33),
        ("write_1M_labels_vs_10k_per_row", per_row_ratio(0), "<=", 2),
        ("read_1M_labels_vs_10k_per_row", per_row_ratio(1), "<=", 2),
        ("write_peak_memory_vs_table", memory_ratio("write"), "<=", 2),
        ("read_peak_memory_vs_table", memory_ratio("read"), "<=", 2),
    ]
    print()
    for name, value, sense, target in targets:
        if value is None:
            verdict = "not measured"
        else:
            met = value >= target if sense == ">=" else value <= target
            verdict = "met" if met else "missed"
        shown = "n/a" if value is None else f"{value:.2f}"
        print(f"{name:<34} {shown:>8}  (target {sense} {target}): {verdict}")
    print()
    for name, value, sense, target in targets:
        shown = "n/a" if value is None else f"{value:.2f}"
        print(f"RATIO {name}={shown} (target {sense} {target})")
    if any(failure.mismatch for failure in failures):
        return 1
    return 2 if failures else 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--floor", type=pathlib.Path, default=DEFAULT_FLOOR, help="the bench_floor program")
    parser.add_argument("--worker", nargs=2, metavar=("MODE", "FOLDER"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        return run_worker(args.worker[0], pathlib.Path(args.worker[1]))
    rows = int(os.environ.get("BENCH_ROWS", FULL_ROWS))
    if rows < 1:
        parser.error(f"BENCH_ROWS must be at least 1, got {rows}")
    print(f"transfer benchmark: {rows} rows, engine {ENGINE_LIBRARY}, floor {args.floor}", flush=True)
    return bench(rows, args.floor)


if __name__ == "__main__":
    sys.exit(main())
