"""Reads of several batches whose labels repeat: rows after the first batches are written a batch at
a time once their labels are known, and must come out exactly as row by row, with the first value
that does not fit raising at its own row."""
import pyarrow as pa
import pytest

from rezezez_ado import ZivozIzException

OUTER = ["a0", "a1", "a2"]
# Labels of every length from 1 to 40 bytes, some with two-byte characters, so that each way of
# copying a label is taken.
INNER = [("é" if n % 11 == 0 else "x") * (n % 40) + str(n) for n in range(1500)]
PAIRS = [(a, b) for a in OUTER for b in INNER]
HELD = [(a, b) for k, (a, b) in enumerate(PAIRS) if k % 7 != 3]  # gaps, so rows are not regular
BIG_ROW = 2100  # the row of HELD whose integer does not fit 32 bits in "qbig"


def double_of(k: int) -> float:
    return k + 0.25


def integer_of(k: int) -> int:
    # Never 0 (the default, which is not stored), reaching both ends of the 32-bit range.
    return (k * 7919 % 4001 + 1) * 536_000 * (-1) ** k


def project() -> list:
    children = [
        {"name": "A", "kind": "set", "elements": OUTER, "children": [{"name": "a", "kind": "index"}]},
        {"name": "B", "kind": "set", "elements": INNER, "children": [{"name": "b", "kind": "index"}]},
        {"name": "pd", "kind": "parameter", "index": ["a", "b"],
         "data": [[[a, b], double_of(k)] for k, (a, b) in enumerate(HELD)]},
        {"name": "qi", "kind": "parameter", "index": ["a", "b"], "storage": "integer",
         "data": [[[a, b], integer_of(k)] for k, (a, b) in enumerate(HELD) if k % 5 != 1]},
        {"name": "qbig", "kind": "parameter", "index": ["a", "b"], "storage": "integer",
         "data": [[[a, b], 2 ** 40 if k == BIG_ROW else k + 1] for k, (a, b) in enumerate(HELD)]},
    ]
    return [{"name": "Exposed", "kind": "set", "elements": []},
            {"name": "Batches", "kind": "container", "children": children}]


@pytest.fixture
def walked(open_model):
    def walked():
        api = open_model(project())
        api.walk_model(0, "Exposed")
        return api

    return walked


def expected_table(columns: dict) -> pa.Table:
    return pa.table({name: pa.array(values, kind) for name, (values, kind) in columns.items()})


@pytest.mark.parametrize("name, value_of, kind, every", [
    ("pd", double_of, pa.float64(), 1),
    ("qi", integer_of, pa.int32(), 5),
])
def test_rows_over_repeated_labels_come_out_in_tuple_order(walked, name, value_of, kind, every):
    api = walked()
    rows = [(a, b, value_of(k)) for k, (a, b) in enumerate(HELD) if every == 1 or k % every != 1]
    got = api.get_values_dataframe_arrow(name, [])
    expected = expected_table({"a": ([r[0] for r in rows], pa.string()),
                               "b": ([r[1] for r in rows], pa.string()),
                               name: ([r[2] for r in rows], kind)})
    assert got.num_rows == len(rows) > 3 * 1024
    assert got.equals(expected)


def test_merged_rows_over_repeated_labels(walked):
    api = walked()
    got = api.get_multi_values_dataframe_arrow(["pd", "qi"], [], False)
    expected = expected_table({
        "a": ([a for a, _ in HELD], pa.string()),
        "b": ([b for _, b in HELD], pa.string()),
        "pd": ([double_of(k) for k in range(len(HELD))], pa.float64()),
        "qi": ([integer_of(k) if k % 5 != 1 else None for k in range(len(HELD))], pa.int32()),
    })
    assert got.equals(expected)


def test_integer_beyond_32_bits_raises_at_its_row_in_a_later_batch(walked):
    api = walked()
    with pytest.raises(ZivozIzException) as raised:
        api.get_values_dataframe_arrow("qbig", [])
    assert str(raised.value) == (f"[copyVeltoToDataframe] Value {2 ** 40} on row {BIG_ROW} does not fit the "
                                 "32-bit column 'qbig'")
