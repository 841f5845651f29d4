"""Identifiers out as pyarrow tables: the column each kind gives, defaults written into the gaps, long
texts whole, calendars as UTC timestamps, the batches read, and read failures raised instead of a
short table."""
import datetime
import json
import pathlib

import pyarrow as pa
import pytest

from rezezez_ado import ZivozIzException

DATA = pathlib.Path(__file__).parent / "data"

LABELS = 2500    # elements of L; big holds a value at each
STRINGS = 100    # values of sbig


def text_of(n: int, first: str = "a") -> str:
    """BMP text of n units (one non-ASCII letter in each 26) that shows where it was cut."""
    start = ord(first) - ord("a")
    return "".join("é" if (start + i) % 26 == 25 else chr(ord("a") + (start + i) % 26) for i in range(n))


TEXT_1023 = text_of(1023)
TEXT_1024 = text_of(1024, "b")
TEXT_3000 = text_of(3000, "c")
LONG_DEFAULT = text_of(3000, "d")

# The shared transfer project, plus a set to walk with and identifiers this file needs data in.
ROOTS = json.loads((DATA / "transfer_project.json").read_text(encoding="utf-8"))["roots"] + [
    {"name": "Exposed", "kind": "set", "elements": []},
    {"name": "OutData", "kind": "container", "me_type": 3, "children": [
        {"name": "L", "kind": "set", "elements": [f"e{n}" for n in range(LABELS)],
         "children": [{"name": "l", "kind": "index"}]},
        {"name": "big", "kind": "parameter", "index": ["l"],
         "data": [[[f"e{n}"], n + 0.5] for n in range(LABELS)]},
        {"name": "sbig", "kind": "string_parameter", "index": ["l"],
         "data": [[[f"e{n}"], f"v{n}"] for n in range(STRINGS)]},
        {"name": "qi", "kind": "parameter", "index": ["i", "j"], "storage": "integer",
         "data": [[["a", "y"], -2147483648], [["c", "z"], 2147483647]]},
        {"name": "sl", "kind": "string_parameter", "index": ["i"],
         "data": [[["a"], TEXT_1023], [["b"], TEXT_1024], [["c"], TEXT_3000]]},
        {"name": "sdl", "kind": "string_parameter", "index": ["i"], "default": LONG_DEFAULT},
        {"name": "ecx", "kind": "element_parameter", "index": ["i"], "range": "Cal",
         "data": [[["a"], "2024-01-03"], [["c"], "2024-01-10"]]},
        {"name": "ehx", "kind": "element_parameter", "index": ["i"], "range": "Hours",
         "data": [[["a"], "1969-12-31 23:00"], [["b"], "1970-01-01 00:00"], [["c"], "1969-12-31 22:00"]]},
        {"name": "chx", "kind": "parameter", "index": ["h"],
         "data": [[["1969-12-31 22:00"], 1], [["1970-01-01 02:00"], 2]]},
        {"name": "six", "kind": "parameter", "storage": "integer", "data": [[[], 7]]},
        {"name": "ssx", "kind": "string_parameter", "data": [[[], "hello"]]},
        {"name": "sex", "kind": "element_parameter", "range": "J", "data": [[[], "y"]]},
        {"name": "secx", "kind": "element_parameter", "range": "Cal", "data": [[[], "2024-01-05"]]},
    ]},
]

STR, F64, I32, MS = pa.string(), pa.float64(), pa.int32(), pa.timestamp("ms")
READ_ERROR = "[copyVeltoToDataframe] error copying data from VELTO: "
# Entry points through which a read could create or add an element, or write a value.
WRITERS = ["VeltoSetElementNumberW", "VeltoSetNameToElementW", "VeltoSetAddElementRecursiveMulti",
           "VeltoValueAssignW", "VeltoValueAssignMultiW", "VeltoIdentifierEmpty"]


def dt(*fields) -> datetime.datetime:
    """A timestamp[ms] column's value: a naive datetime in UTC."""
    return datetime.datetime(*fields)


@pytest.fixture
def walked(open_walked):
    return lambda: open_walked(ROOTS)


def read(api, names, write_defaults=False):
    """One name through get_values_dataframe_arrow, a list through get_multi_values_dataframe_arrow."""
    if isinstance(names, str):
        return api.get_values_dataframe_arrow(names, [])
    return api.get_multi_values_dataframe_arrow(names, [], write_defaults)


def rows(table: pa.Table) -> list:
    return [tuple(row.values()) for row in table.to_pylist()]


# ---------------------------------------------------------------------------------------------------
# Kinds out: one table per identifier kind, and defaults written into the gaps.

KINDS = [
    ("double", "p", [("i", STR), ("j", STR), ("p", F64)], [("a", "x", 1.5), ("b", "y", 2.5)]),
    ("integer_at_the_int32_limits", "qi", [("i", STR), ("j", STR), ("qi", I32)],
     [("a", "y", -2147483648), ("c", "z", 2147483647)]),
    ("binary", "b", [("i", STR), ("b", I32)], [("b", 1)]),
    ("type51", "w", [("i", STR), ("w", F64)], [("c", 4.5)]),
    ("variable", "v", [("i", STR), ("v", F64)], [("a", 0.25)]),
    ("string", "s", [("i", STR), ("s", STR)], [("a", "alpha")]),
    ("element_labels", "e", [("i", STR), ("e", STR)], [("a", "y")]),
    ("calendar_index", "c", [("t", MS), ("c", F64)], [(dt(2024, 1, 2), 3.0)]),
    ("hourly_index_across_1970", "chx", [("h", MS), ("chx", F64)],
     [(dt(1969, 12, 31, 22), 1.0), (dt(1970, 1, 1, 2), 2.0)]),
    ("calendar_ranged_values", "ecx", [("i", STR), ("ecx", MS)], [("a", dt(2024, 1, 3)), ("c", dt(2024, 1, 10))]),
    ("hourly_ranged_values_across_1970", "ehx", [("i", STR), ("ehx", MS)],
     [("a", dt(1969, 12, 31, 23)), ("b", dt(1970, 1, 1)), ("c", dt(1969, 12, 31, 22))]),
    ("one_scalar", "sd", [("sd", F64)], [(42.0,)]),
    ("scalars_of_each_kind", ["sd", "six", "ssx", "sex", "secx"],
     [("sd", F64), ("six", I32), ("ssx", STR), ("sex", STR), ("secx", MS)], [(42.0, 7, "hello", "y", dt(2024, 1, 5))]),
    # Without a value a scalar reads its default: 0, "", no element (no label, no date).
    ("scalars_without_values", ["si", "sb", "ss", "se", "sec"],
     [("si", I32), ("sb", I32), ("ss", STR), ("se", STR), ("sec", MS)], [(0, 0, "", "", None)]),
    ("empty_identifier", "pd", [("i", STR), ("j", STR), ("pd", F64)], []),
    ("missing_index_in_front", ["p", "i"], [("j", STR), ("p", F64), ("i", STR)], [("x", 1.5, "a"), ("y", 2.5, "b")]),
    ("caller_index_order_kept", ["j", "p", "i"], [("j", STR), ("p", F64), ("i", STR)],
     [("x", 1.5, "a"), ("y", 2.5, "b")]),
    ("merged_by_tuple", ["p", "qi"], [("i", STR), ("j", STR), ("p", F64), ("qi", I32)],
     [("a", "x", 1.5, None), ("a", "y", None, -2147483648), ("b", "y", 2.5, None), ("c", "z", None, 2147483647)]),
]


@pytest.mark.parametrize("names, schema, expected", [case[1:] for case in KINDS], ids=[case[0] for case in KINDS])
def test_kinds_out(walked, engine, names, schema, expected):
    api = walked()
    table = read(api, names)
    assert table.schema == pa.schema(schema)
    assert rows(table) == expected
    # The identifier map holds its handles now; a second read leaves the engine's handles as they were.
    handles = engine.live_handles()
    assert rows(read(api, names)) == expected
    assert engine.live_handles() == handles


# (names, rows without defaults, rows with defaults): a default fills each cell whose identifier has no
# value at the row's tuple, for every storage.
DEFAULTS = [
    ("double", ["p", "pd"], [("a", "x", 1.5, None), ("b", "y", 2.5, None)],
     [("a", "x", 1.5, 7.5), ("b", "y", 2.5, 7.5)]),
    ("integer", ["qd", "b"], [("b", None, 1)], [("b", -3, 1)]),
    ("binary", ["bd", "v"], [("a", None, 0.25)], [("a", 1, 0.25)]),
    ("string_and_binary", ["s", "b"], [("a", "alpha", None), ("b", None, 1)], [("a", "alpha", 0), ("b", "none", 1)]),
    ("type51", ["w", "v"], [("a", None, 0.25), ("c", 4.5, None)], [("a", 0.0, 0.25), ("c", 4.5, 0.0)]),
    ("element_valued", ["ed", "v"], [("a", None, 0.25)], [("a", "z", 0.25)]),
]


@pytest.mark.parametrize("write_defaults", [False, True])
@pytest.mark.parametrize("names, without, with_defaults", [case[1:] for case in DEFAULTS],
                         ids=[case[0] for case in DEFAULTS])
def test_write_defaults_fills_the_gaps(walked, names, without, with_defaults, write_defaults):
    table = read(walked(), names, write_defaults)
    assert rows(table) == (with_defaults if write_defaults else without)


def test_long_texts_come_back_whole(walked):
    api = walked()
    assert rows(read(api, "sl")) == [("a", TEXT_1023), ("b", TEXT_1024), ("c", TEXT_3000)]
    assert rows(read(api, ["s", "sdl"], True)) == [("a", "alpha", LONG_DEFAULT)]


def test_no_names_give_none(walked):
    assert walked().get_multi_values_dataframe_arrow([], [], True) is None


@pytest.mark.parametrize("name", ["p", "s", "c", "sd", "pd"])
@pytest.mark.parametrize("write_defaults", [False, True])
def test_one_name_gives_the_single_method_table(walked, name, write_defaults):
    api = walked()
    assert api.get_multi_values_dataframe_arrow([name], [], write_defaults).equals(
        api.get_values_dataframe_arrow(name, []))


# ---------------------------------------------------------------------------------------------------
# Errors: read failures raise rather than return a short table; nothing is written either way.

FAILURES = [
    ("integer_beyond_32_bits", "q", None, 0, 0, "",
     "[copyVeltoToDataframe] Value 1099511627776 on row 1 does not fit the 32-bit column 'q'"),
    ("first_batch", "p", "VeltoValueNextMulti", 0, 7, "refused", READ_ERROR + "p: refused (error 7)"),
    ("second_batch_first_line_only", "big", "VeltoValueNextMulti", 1, 7, "disk gone\nat block 2",
     READ_ERROR + "big: disk gone"),
    ("second_identifier", ["p", "pd"], "VeltoValueNextMulti", 1, 9, "no more", READ_ERROR + "pd: no more (error 9)"),
    ("second_string_batch", "sbig", "VeltoValueNextMulti", 1, 7, "lost", READ_ERROR + "sbig: lost (error 7)"),
    ("scalar", "sd", "VeltoValueRetrieve", 0, 10, "not live", READ_ERROR + "sd: not live (error 10)"),
    ("re_read_of_a_long_text", "sl", "VeltoValueRetrieve", 0, 11, "gone", READ_ERROR + "sl: gone (error 11)"),
    ("code_124_has_no_text", "p", "VeltoValueNextMulti", 0, 124, "outside", READ_ERROR),
    ("code_145_has_no_text", "sd", "VeltoValueRetrieve", 0, 145, "no further", READ_ERROR),
    ("different_domains", ["p", "pik"], None, 0, 0, "",
     "[getSharedIndexDomain] Identifier pik has different index domain than the first identifier"),
    ("same_indices_in_another_order", ["p", "pji"], None, 0, 0, "",
     "[getSharedIndexDomain] Identifier pji has different index domain than the first identifier"),
    ("index_outside_the_domain", ["k", "p"], None, 0, 0, "",
     "[createColumnMapping] Index k is not in the index domain of the identifiers"),
]


@pytest.mark.parametrize("names, entry_point, skip, code, text, message", [case[1:] for case in FAILURES],
                         ids=[case[0] for case in FAILURES])
def test_read_failures_raise(walked, engine, names, entry_point, skip, code, text, message):
    api = walked()
    for name in ["i", "j", "k", "l", *([names] if isinstance(names, str) else names)]:
        api.get_identifier_info(name, True)   # the map's handles, made before the count
    handles = engine.live_handles()
    writes = {entry: engine.call_count(entry) for entry in WRITERS}
    if entry_point:
        assert engine.inject_fault(entry_point, skip=skip, code=code, message=text) == 1
    with pytest.raises(ZivozIzException) as raised:
        read(api, names)
    assert (str(raised.value), raised.value.code) == (message, 100)
    assert engine.live_handles() == handles
    assert {entry: engine.call_count(entry) for entry in WRITERS} == writes


@pytest.mark.parametrize("name, expected", [
    ("c", [(None, 3.0)]),
    ("ecx", [("a", None), ("c", dt(2024, 1, 10))]),
])
def test_a_date_the_calendar_cannot_give_leaves_the_cell_null(walked, engine, name, expected):
    api = walked()
    engine.inject_fault("VeltoSetElementToDate", code=40, message="not a date")
    assert rows(read(api, name)) == expected


# ---------------------------------------------------------------------------------------------------
# The engine calls a read makes.

def next_multi_counts(engine, key: str) -> list:
    return [int(line.split(key + "=")[1].split()[0]) for line in engine.log_lines("VeltoValueNextMulti")]


@pytest.mark.parametrize("name, asked, delivered", [
    ("big", [1024, 1024, 1024, 1024], [1024, 1024, 452, 0]),
    ("sbig", [64, 64, 64], [64, 36, 0]),
])
def test_values_are_read_in_batches(walked, engine, name, asked, delivered):
    api = walked()
    engine.log_clear()
    table = read(api, name)
    assert table.num_rows == (LABELS if name == "big" else STRINGS)
    assert next_multi_counts(engine, "asked") == asked
    assert next_multi_counts(engine, "delivered") == delivered


def test_reads_create_add_and_write_nothing(walked, engine):
    api = walked()
    before = {entry: engine.call_count(entry) for entry in WRITERS}
    data = {name: engine.read_back(name) for name in ["I", "J", "Cal", "Hours", "p", "e", "ed", "s"]}
    for names in ["p", "e", "ed", "c", "ecx", "ehx", "se", ["p", "pd"], ["s", "b", "ed"], ["sd", "sex", "secx"]]:
        read(api, names, True)
    assert {entry: engine.call_count(entry) for entry in WRITERS} == before
    assert {name: engine.read_back(name) for name in data} == data
