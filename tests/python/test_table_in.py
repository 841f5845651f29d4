"""Tables into identifiers: options and mapping, the Arrow column types taken, what is refused before
anything is emptied, engine failures met while writing, the batches sent, and round trips back out."""
import datetime
import decimal
import json
import math
import pathlib

import pyarrow as pa
import pytest

from conftest import no_number
from rezezez_ado import VeltoException, ZivozIzException

DATA = pathlib.Path(__file__).parent / "data"

# The shared transfer project, plus a set to walk with and a set of integer labels.
ROOTS = json.loads((DATA / "transfer_project.json").read_text(encoding="utf-8"))["roots"] + [
    {"name": "Exposed", "kind": "set", "elements": []},
    {"name": "Numbers", "kind": "container", "me_type": 3, "children": [
        {"name": "N", "kind": "set", "elements": ["7", "-3", "100"],
         "children": [{"name": "nn", "kind": "index"}]},
        {"name": "pnn", "kind": "parameter", "index": ["nn"]},
    ]},
]

# Every identifier and set a table in this file may touch.
WATCHED = ["p", "q", "pd", "pik", "pji", "pr", "v", "b", "w", "s", "e", "ec", "eh", "c", "ch", "sd", "si",
           "ss", "pnn", "I", "J", "R", "N", "Cal"]

CAST_ERROR = "Unable to cast"


def of_type(column: str, arrow_type: str, cast: str | None = None) -> str:
    """The end of a refusal of a column's kind: the column, its Arrow type, for a dictionary what to cast to."""
    text = f": column '{column}' has Arrow type {arrow_type}"
    return text if cast is None else f"{text}; cast the column to {cast}"


def element_type(code: int, column: str, arrow_type: str, cast: str | None = None) -> str:
    return (f"[getElementFromRow] Unexpected transfer-type {code} while reading element from row 0"
            + of_type(column, arrow_type, cast))


def value_type(code: int, column: str, arrow_type: str, cast: str | None = None) -> str:
    return (f"[getValueFromRow] Unexpected transfer-type {code} while reading value from row 0"
            + of_type(column, arrow_type, cast))


STRING_DICTIONARY = "dictionary<values=string, indices=int32, ordered=0>"


def shared(first: str, second: str, identifier: str) -> str:
    return f"[copyDataframeToVelto] Columns '{first}' and '{second}' both go to identifier '{identifier}'"


def unstorable(value: str, row: int, name: str) -> str:
    return (f"[copyDataframeToVelto] Value {value} on row {row} of column '{name}' cannot be stored in "
            f"identifier '{name}'")


def beyond_date_time(value: int, row: int, column: str, identifier: str) -> str:
    return (f"[copyDataframeToVelto] Timestamp {value} s on row {row} of column '{column}' cannot be stored in "
            f"identifier '{identifier}': it is beyond what a date-time holds")


@pytest.fixture
def walked(open_walked):
    return lambda: open_walked(ROOTS)


def snapshot(engine):
    return {name: engine.read_back(name) for name in WATCHED}


def utc(*fields) -> int:
    """Seconds since 1970 of a UTC date-time."""
    return int(datetime.datetime(*fields, tzinfo=datetime.timezone.utc).timestamp())


SECONDS_PER_UNIT = {"s": 1, "ms": 1000, "us": 1_000_000, "ns": 1_000_000_000}


def timestamps(seconds: list, unit: str, tz=None) -> pa.Array:
    scaled = [None if s is None else s * SECONDS_PER_UNIT[unit] for s in seconds]
    return pa.array(scaled, pa.timestamp(unit, tz=tz))


def dictionary(values: list) -> pa.Array:
    return pa.array(values).dictionary_encode()


# ---------------------------------------------------------------------------------------------------
# Extend modes: a bad or odd label on row 0, a good one on row 1.

PLAIN = ("i", "v", "I", "b")       # index, identifier, set, a label the set holds
READ_ONLY = ("r", "pr", "R", "high")

EXTEND_TEXTS = [None, "extend", "filter", "error", "Filter", "append", b"filter", bytearray(b"error")]


def effective_mode(text) -> str:
    if isinstance(text, (bytes, bytearray)):
        text = text.decode()
    return text if text in ("filter", "error") else "extend"


def extend_cases():
    cases = []
    for text in EXTEND_TEXTS:
        mode = effective_mode(text)
        for kind, (index, name, set_name, good) in (("plain", PLAIN), ("read-only", READ_ONLY)):
            present = "a" if kind == "plain" else "low"
            missing = "d" if kind == "plain" else "mid"
            labels = {"present": present, "missing": missing, "null": None, "empty": ""}
            for what, label in labels.items():
                added = False
                error = None
                if what == "present":
                    data = f"{present}=1\n{good}=2\n"
                elif what == "missing" and kind == "plain" and mode == "extend":
                    data, added = f"{good}=2\n{missing}=1\n", True
                elif what == "missing" and kind == "plain" and mode == "error":
                    data, error = None, f"Element '{missing}' not found in set {set_name}"
                elif what == "missing" and kind == "read-only" and mode != "filter":
                    data, error = None, f"Element '{missing}' cannot be added to read-only set {set_name}"
                else:
                    data = f"{good}=2\n"
                cases.append(pytest.param(text, index, name, set_name, [label, good], data, added, error,
                                          id=f"{text!r}-{kind}-{what}"))
    return cases


@pytest.mark.parametrize("text, index, name, set_name, labels, data, added, error", extend_cases())
def test_extend_mode_decides_what_a_label_does(walked, engine, text, index, name, set_name, labels, data,
                                               added, error):
    api = walked()
    options = {} if text is None else {"extendType": text}
    table = pa.table({index: pa.array(labels, pa.string()), name: [1.0, 2.0]})
    members_before = engine.read_back(set_name)
    if error is not None:
        with pytest.raises(ZivozIzException) as raised:
            api.add_values_dataframe_arrow(name, table, options)
        assert str(raised.value) == error
        assert raised.value.code == 100
    else:
        api.add_values_dataframe_arrow(name, table, options)
        assert engine.read_back(name) == data
    missing = labels[0]
    expected_members = members_before + f"{missing}\n" if added else members_before
    assert engine.read_back(set_name) == expected_members


# ---------------------------------------------------------------------------------------------------
# Labels that cleaning leaves blank are empty labels: their row is passed over in every mode, and
# nothing joins a set. Cleaning makes control characters spaces, so labels of controls are blank too.
# Rows 0 and 2 hold good labels, rows 1 and 3 the odd ones.

MODES = [None, "extend", "filter", "error"]
BLANKS = ["   ", "\t", "\n", "\ufeff", " \ufeff ", "\x01", "\x1f", " \x02\t"]


def every_other(good: list, odd) -> list:
    return [good[0], odd, good[1], odd]


def blank_label_cases():
    # (case, identifier, its index columns given the odd label, the set looked in, data afterwards)
    shapes = [
        ("utf8", "v", lambda odd: {"i": pa.array(every_other(["a", "c"], odd), pa.string())}, "I",
         "a=1\nc=3\n"),
        ("large_utf8", "v", lambda odd: {"i": pa.array(every_other(["a", "c"], odd), pa.large_string())}, "I",
         "a=1\nc=3\n"),
        ("second-index", "p", lambda odd: {"i": ["a", "b", "c", "a"], "j": every_other(["x", "z"], odd)}, "J",
         "a,x=1\nc,z=3\n"),
        ("read-only", "pr", lambda odd: {"r": every_other(["low", "high"], odd)}, "R", "low=1\nhigh=3\n"),
        ("calendar-text", "c", lambda odd: {"t": every_other(["2024-01-03", "2024-01-10"], odd)}, "Cal",
         "2024-01-03=1\n2024-01-10=3\n"),
    ]
    return [pytest.param(name, columns(blank), set_name, data, mode, id=f"{shape}-{blank!r}-{mode}")
            for shape, name, columns, set_name, data in shapes for blank in BLANKS for mode in MODES]


@pytest.mark.parametrize("name, columns, set_name, data, mode", blank_label_cases())
def test_labels_that_clean_to_nothing_pass_their_row_over(walked, engine, name, columns, set_name, data, mode):
    api = walked()
    options = {} if mode is None else {"extendType": mode}
    members = engine.read_back(set_name)
    api.add_values_dataframe_arrow(name, pa.table({**columns, name: [1.0, 2.0, 3.0, 4.0]}), options)
    assert engine.read_back(name) == data
    assert engine.read_back(set_name) == members


@pytest.mark.parametrize("blank", BLANKS)
@pytest.mark.parametrize("mode", MODES)
def test_element_values_that_clean_to_nothing_are_not_assigned(walked, engine, blank, mode):
    api = walked()
    options = {} if mode is None else {"extendType": mode}
    table = pa.table({"i": ["a", "b", "c", "a"], "e": every_other(["x", "z"], blank)})
    api.add_values_dataframe_arrow("e", table, options)
    assert engine.read_back("e") == "a=x\nc=z\n"
    assert engine.read_back("J") == "x\ny\nz\n"


# ---------------------------------------------------------------------------------------------------
# The other options.

@pytest.mark.parametrize("validation, passed_over", [
    (None, False), ("error", False), ("skip", True), ("SKIP", False), ("skip ", False), (b"skip", True),
    (bytearray(b"skip"), True),
])
def test_validation_type_skip_passes_untransferable_value_columns_over(walked, engine, validation,
                                                                        passed_over):
    api = walked()
    options = {} if validation is None else {"validationType": validation}
    table = pa.table({"i": ["b"], "v": pa.array([decimal.Decimal("1.5")], pa.decimal128(5, 2)), "w": [2.0]})
    empties = engine.call_count("VeltoIdentifierEmpty")
    if passed_over:
        api.multi_add_values_dataframe_arrow(table, options)
        assert engine.read_back("v") == ""
        assert engine.read_back("w") == "b=2\n"
    else:
        before = snapshot(engine)
        with pytest.raises(ZivozIzException) as raised:
            api.multi_add_values_dataframe_arrow(table, options)
        assert str(raised.value) == value_type(0, "v", "decimal128(5, 2)")
        assert raised.value.code == 100
        assert snapshot(engine) == before
        assert engine.call_count("VeltoIdentifierEmpty") == empties


@pytest.mark.parametrize("rows, e_after", [
    pytest.param({"i": ["a", "b"], "J": ["w", "q"], "e": ["x", "z"]}, "a=x\nb=z\n", id="with-rows"),
    pytest.param({"i": pa.array([], pa.string()), "J": pa.array([], pa.string()), "e": pa.array([], pa.string())},
                 "", id="without-rows"),
])
def test_skip_passes_a_set_column_over_without_emptying_it(walked, engine, rows, e_after):
    api = walked()
    before = snapshot(engine)
    empties = engine.call_count("VeltoIdentifierEmpty")
    api.multi_add_values_dataframe_arrow(pa.table(rows), {"validationType": "skip"})
    # e is emptied and written; J, whose elements e's values are, is neither.
    assert engine.read_back("J") == before["J"]
    assert engine.read_back("e") == e_after
    assert engine.call_count("VeltoIdentifierEmpty") == empties + 1


@pytest.mark.parametrize("update, kept", [
    (None, False), (False, False), (0, False), (True, True), (1, True), (2.5, True),
])
def test_update_keeps_existing_values(walked, engine, update, kept):
    api = walked()
    table = pa.table({"i": ["b"], "v": [2.0]})
    api.add_values_dataframe_arrow("v", table, {"update": update})
    assert engine.read_back("v") == ("a=0.25\nb=2\n" if kept else "b=2\n")


def test_a_table_without_rows_still_empties_unless_update(walked, engine):
    api = walked()
    table = pa.table({"i": pa.array([], pa.string()), "j": pa.array([], pa.string()),
                      "p": pa.array([], pa.float64())})
    api.add_values_dataframe_arrow("p", table, {"update": True})
    assert engine.read_back("p") == "a,x=1.5\nb,y=2.5\n"
    api.add_values_dataframe_arrow("p", table, {})
    assert engine.read_back("p") == ""


# ---------------------------------------------------------------------------------------------------
# Mapping: applied once, to every column.

@pytest.mark.parametrize("mapping, table, data", [
    pytest.param({"label": "i", "value": "v"}, {"label": ["b"], "value": [2.0]}, {"v": "b=2\n"}, id="dict"),
    pytest.param([("label", "i"), ("value", "v")], {"label": ["b"], "value": [2.0]}, {"v": "b=2\n"},
                 id="pairs"),
    pytest.param({"label": b"i", "value": bytearray(b"v")}, {"label": ["b"], "value": [2.0]}, {"v": "b=2\n"},
                 id="bytes"),
    pytest.param({"other": "w"}, {"i": ["b"], "v": [2.0]}, {"v": "b=2\n", "w": "c=4.5\n"}, id="unused-key"),
    pytest.param({}, {"i": ["b"], "v": [2.0]}, {"v": "b=2\n"}, id="empty"),
    pytest.param({"v": "w", "w": "b"}, {"i": ["a", "c"], "v": [7.5, 8.5], "w": [1.0, 1.0]},
                 {"v": "a=0.25\n", "w": "a=7.5\nc=8.5\n", "b": "a=1\nc=1\n"}, id="chain"),
    pytest.param({"v": "w", "w": "v"}, {"i": ["a"], "v": [1.0], "w": [2.0]}, {"v": "a=2\n", "w": "a=1\n"},
                 id="swap"),
])
def test_mapping_names_the_identifier_of_each_column(walked, engine, mapping, table, data):
    api = walked()
    api.multi_add_values_dataframe_arrow(pa.table(table), {"mapping": mapping})
    assert {name: engine.read_back(name) for name in data} == data


def test_add_values_looks_for_the_name_among_the_mapped_columns(walked, engine):
    api = walked()
    table = pa.table({"i": ["b"], "v": [2.0]})
    with pytest.raises(ZivozIzException) as raised:
        api.add_values_dataframe_arrow("v", table, {"mapping": {"v": "w"}})
    assert str(raised.value) == "[add_values_dataframe_arrow] Identifier v not present in dataframe"
    api.add_values_dataframe_arrow("w", table, {"mapping": {"v": "w"}})
    assert engine.read_back("w") == "b=2\n"
    assert engine.read_back("v") == "a=0.25\n"


def test_add_values_writes_every_column_not_only_the_named_one(walked, engine):
    api = walked()
    api.add_values_dataframe_arrow("v", pa.table({"i": ["b"], "v": [2.0], "w": [3.0]}), {})
    assert engine.read_back("v") == "b=2\n"
    assert engine.read_back("w") == "b=3\n"


@pytest.mark.parametrize("columns", [["i", "j", "p"], ["j", "p", "i"], ["p", "i", "j"], ["p", "j", "i"]])
def test_column_order_does_not_matter(walked, engine, columns):
    api = walked()
    values = {"i": ["c", "a"], "j": ["x", "z"], "p": [1.0, 2.0]}
    api.add_values_dataframe_arrow("p", pa.table({name: values[name] for name in columns}), {})
    assert engine.read_back("p") == "a,z=2\nc,x=1\n"


# ---------------------------------------------------------------------------------------------------
# Arrow column types as index columns.

INTEGER_TYPES = [pa.int8(), pa.int16(), pa.int32(), pa.int64(),
                 pa.uint8(), pa.uint16(), pa.uint32(), pa.uint64()]
TIME_ZONES = [None, "UTC", "+05:00", "America/New_York"]
CAL_DAYS = "2024-01-03=1\n2024-01-10=2\n"


def dates(type_) -> pa.Array:
    return pa.array([datetime.date(2024, 1, 3), datetime.date(2024, 1, 10)], type_)


def index_type_cases():
    cases = [
        pytest.param({"i": pa.array(["c", "a"], pa.string())}, "v", "a=2\nc=1\n", id="utf8"),
        pytest.param({"i": pa.array(["c", "a"], pa.large_string())}, "v", "a=2\nc=1\n", id="large_utf8"),
        pytest.param({"i": pa.chunked_array([["c"], ["a", "b"]])}, "v", "a=2\nb=3\nc=1\n", id="chunks"),
        pytest.param({"i": pa.chunked_array([[], ["c"], [], ["a", "b"], []], pa.string())}, "v",
                     "a=2\nb=3\nc=1\n", id="chunks-around-empty-ones"),
        pytest.param({"i": dictionary(["c", "a"])}, "v", element_type(0, "i", STRING_DICTIONARY, "string"),
                     id="dictionary"),
        # A pandas categorical of few categories: int8 indices.
        pytest.param({"i": pa.DictionaryArray.from_arrays(pa.array([0, 1], pa.int8()), pa.array(["c", "a"]))},
                     "v", element_type(0, "i", "dictionary<values=string, indices=int8, ordered=0>", "string"),
                     id="dictionary-int8-indices"),
        pytest.param({"i": pa.array(["c", "a"], pa.large_string()).dictionary_encode()}, "v",
                     element_type(0, "i", "dictionary<values=large_string, indices=int32, ordered=0>",
                                  "large_string"), id="dictionary-large-string"),
        pytest.param({"i": pa.array([1.0, 2.0])}, "v", element_type(4, "i", "double"), id="float64"),
        pytest.param({"i": pa.array([1.0, 2.0], pa.float32())}, "v", element_type(4, "i", "float"), id="float32"),
        pytest.param({"i": pa.array([True, False])}, "v", element_type(3, "i", "bool"), id="bool"),
        pytest.param({"i": pa.array([decimal.Decimal("1"), decimal.Decimal("2")])}, "v",
                     element_type(0, "i", "decimal128(1, 0)"), id="decimal128"),
        pytest.param({"i": pa.nulls(2)}, "v", element_type(0, "i", "null"), id="null"),
        pytest.param({"i": timestamps([0, 0], "s")}, "v", element_type(5, "i", "timestamp[s]"),
                     id="timestamp-no-calendar"),
        pytest.param({"i": pa.array([1, 2], pa.date32())}, "v", element_type(5, "i", "date32[day]"),
                     id="date32-no-calendar"),
        pytest.param({"t": timestamps([utc(2024, 1, 3), utc(2024, 3, 1, 12)], "s")}, "c",
                     "Date '2024-03-01 12:00:00' cannot be added to read-only calendar Cal",
                     id="date-outside-calendar"),
        pytest.param({"h": timestamps([utc(1969, 12, 31, 23), utc(1970, 1, 1, 1)], "ms")}, "ch",
                     "1969-12-31 23:00=1\n1970-01-01 01:00=2\n", id="hourly-calendar-1969"),
        pytest.param({"t": dates(pa.date32())}, "c", CAL_DAYS, id="date32"),
        pytest.param({"t": dates(pa.date64())}, "c", CAL_DAYS, id="date64"),
    ]
    for type_ in INTEGER_TYPES:
        labels = [7, 100] if pa.types.is_unsigned_integer(type_) else [7, -3]
        data = "7=1\n100=2\n" if labels[1] == 100 else "7=1\n-3=2\n"
        cases.append(pytest.param({"nn": pa.array(labels, type_)}, "pnn", data, id=f"{type_}"))
    for unit in SECONDS_PER_UNIT:
        for tz in TIME_ZONES:
            cases.append(pytest.param({"t": timestamps([utc(2024, 1, 3), utc(2024, 1, 10)], unit, tz)}, "c",
                                      CAL_DAYS, id=f"timestamp-{unit}-{tz}"))
    return cases


@pytest.mark.parametrize("index, name, expected", index_type_cases())
def test_index_column_types(walked, engine, index, name, expected):
    api = walked()
    rows = len(next(iter(index.values())))
    table = pa.table({**index, name: [float(k + 1) for k in range(rows)]})
    if not expected.startswith(("[", "Date '")):  # the data written
        api.add_values_dataframe_arrow(name, table, {"extendType": "error"})
        assert engine.read_back(name) == expected
        return
    before = snapshot(engine)
    with pytest.raises(ZivozIzException) as raised:
        api.add_values_dataframe_arrow(name, table, {"extendType": "error"})
    assert str(raised.value) == expected
    assert raised.value.code == 100
    if "row 0" in expected:  # found before the rows: nothing emptied
        assert snapshot(engine) == before


# A null in any index column passes its row over in every mode, as a null label does; a null element
# value is not assigned. Rows 0 and 2 hold good cells, rows 1 and 3 nulls.
CAL_ROWS = "2024-01-03=1\n2024-01-10=3\n"


def null_index_cases():
    # (identifier, the index column, data afterwards)
    cases = [
        pytest.param("v", {"i": pa.array(every_other(["a", "c"], None), pa.string())}, "a=1\nc=3\n", id="utf8"),
        pytest.param("v", {"i": pa.array(every_other(["a", "c"], None), pa.large_string())}, "a=1\nc=3\n",
                     id="large_utf8"),
        pytest.param("c", {"t": pa.array(every_other([datetime.date(2024, 1, 3), datetime.date(2024, 1, 10)],
                                                      None), pa.date32())}, CAL_ROWS, id="date32"),
        pytest.param("c", {"t": pa.array(every_other([datetime.date(2024, 1, 3), datetime.date(2024, 1, 10)],
                                                      None), pa.date64())}, CAL_ROWS, id="date64"),
        pytest.param("ch", {"h": timestamps(every_other([utc(1969, 12, 31, 23), utc(1970, 1, 1, 1)], None),
                                            "ms")}, "1969-12-31 23:00=1\n1970-01-01 01:00=3\n",
                     id="hourly-1969"),
    ]
    for type_ in INTEGER_TYPES:
        labels = [7, 100] if pa.types.is_unsigned_integer(type_) else [7, -3]
        data = "7=1\n100=3\n" if labels[1] == 100 else "7=1\n-3=3\n"
        cases.append(pytest.param("pnn", {"nn": pa.array(every_other(labels, None), type_)}, data,
                                  id=f"{type_}"))
    for unit in SECONDS_PER_UNIT:
        for tz in TIME_ZONES:
            column = timestamps(every_other([utc(2024, 1, 3), utc(2024, 1, 10)], None), unit, tz)
            cases.append(pytest.param("c", {"t": column}, CAL_ROWS, id=f"timestamp-{unit}-{tz}"))
    return cases


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("name, index, data", null_index_cases())
def test_a_null_in_an_index_column_passes_its_row_over(walked, engine, name, index, data, mode):
    api = walked()
    options = {} if mode is None else {"extendType": mode}
    api.add_values_dataframe_arrow(name, pa.table({**index, name: [1.0, 2.0, 3.0, 4.0]}), options)
    assert engine.read_back(name) == data


@pytest.mark.parametrize("mode", MODES)
def test_a_null_calendar_element_value_is_not_assigned(walked, engine, mode):
    api = walked()
    options = {} if mode is None else {"extendType": mode}
    days = every_other([utc(2024, 1, 3), utc(2024, 1, 10)], None)
    table = pa.table({"i": ["a", "b", "c", "a"], "ec": timestamps(days, "ms")})
    api.add_values_dataframe_arrow("ec", table, options)
    assert engine.read_back("ec") == "a=2024-01-03\nc=2024-01-10\n"


# ---------------------------------------------------------------------------------------------------
# Arrow column types as value columns.

def value_type_cases():
    at = {"i": ["a"], "j": ["x"]}
    one = {"i": ["a"]}
    day = utc(1970, 1, 2)
    cases = [
        pytest.param(at, "p", pa.array(["2.5"], pa.string()), "a,x=2.5\n", id="utf8-into-double"),
        pytest.param(at, "p", pa.array(["2.5"], pa.large_string()), "a,x=2.5\n", id="large_utf8-into-double"),
        # Subnormals are doubles: the C library's ERANGE on them is no refusal.
        pytest.param(at, "p", pa.array(["1e-310"]), "a,x=1e-310\n", id="subnormal-text"),
        pytest.param(at, "p", pa.array(["4.9e-324"]), "a,x=5e-324\n", id="smallest-subnormal-text"),
        pytest.param(at, "p", pa.array([0.5], pa.float32()), "a,x=0.5\n", id="float32"),
        pytest.param(at, "p", pa.array([-1e300]), "a,x=-1e+300\n", id="float64"),
        pytest.param(at, "p", pa.array([True]), "a,x=1\n", id="bool"),
        pytest.param(at, "p", pa.array([2**40], pa.int64()), "a,x=1099511627776\n", id="int64-into-double"),
        pytest.param(at, "q", pa.array([2**40], pa.int64()), "a,x=1099511627776\n", id="int64-into-integer"),
        pytest.param(at, "q", pa.array([2.5]), "a,x=3\n", id="float64-into-integer-rounds"),
        pytest.param(at, "q", pa.array([-2.5]), "a,x=-3\n", id="negative-float64-into-integer-rounds"),
        pytest.param(at, "q", pa.array([False]), "", id="false-into-integer"),
        pytest.param(at, "p", timestamps([day], "s"), "a,x=86400\n", id="timestamp-s-into-double"),
        pytest.param(at, "p", timestamps([day], "ns", "+05:00"), "a,x=86400\n",
                     id="timestamp-ns-tz-into-double"),
        pytest.param(at, "p", pa.array([datetime.date(1970, 1, 2)], pa.date32()), "a,x=86400\n", id="date32"),
        pytest.param(at, "p", pa.array([datetime.date(1970, 1, 2)], pa.date64()), "a,x=86400\n", id="date64"),
        pytest.param(at, "p", pa.array([decimal.Decimal("1.5")]), value_type(0, "p", "decimal128(2, 1)"),
                     id="decimal128"),
        pytest.param(at, "p", pa.nulls(1), value_type(0, "p", "null"), id="null"),
        pytest.param(at, "p", dictionary([1.5]),
                     value_type(0, "p", "dictionary<values=double, indices=int32, ordered=0>", "double"),
                     id="dictionary"),
        pytest.param(one, "s", dictionary(["x"]), value_type(0, "s", STRING_DICTIONARY, "string"),
                     id="dictionary-into-string"),
        pytest.param(one, "e", dictionary(["z"]), value_type(0, "e", STRING_DICTIONARY, "string"),
                     id="dictionary-into-element-valued"),
        pytest.param(one, "s", pa.array(["x" * 3000]), "a=" + "x" * 3000 + "\n", id="string-3000"),
        pytest.param(one, "s", pa.array([""]), "", id="empty-string-not-assigned"),
        pytest.param(one, "s", pa.array([1234567.0]), "a=1.23457e+06\n", id="double-into-string"),
        pytest.param(one, "e", pa.array(["z"]), "a=z\n", id="label-into-element-valued"),
        pytest.param(one, "e", pa.array(["w"]), "a=w\n", id="new-label-extends-range"),
        pytest.param(one, "e", pa.array([True]), value_type(3, "e", "bool"), id="bool-into-element-valued"),
        pytest.param(one, "e", pa.array([1.0]), value_type(4, "e", "double"), id="double-into-element-valued"),
        pytest.param(one, "e", timestamps([utc(2024, 1, 3)], "s"), value_type(5, "e", "timestamp[s]"),
                     id="timestamp-into-non-calendar-range"),
        pytest.param(one, "ec", timestamps([utc(2024, 1, 3)], "us", "UTC"), "a=2024-01-03\n",
                     id="timestamp-into-calendar-range"),
        pytest.param(one, "ec", pa.array([datetime.date(2024, 1, 3)], pa.date32()), "a=2024-01-03\n",
                     id="date32-into-calendar-range"),
        pytest.param(one, "ec", timestamps([utc(2025, 1, 3)], "s"),
                     "Date '2025-01-03 00:00:00' cannot be added to read-only calendar Cal",
                     id="date-outside-calendar-range"),
        pytest.param({}, "sd", pa.array([1.0, 2.0, 3.0]), "=3\n", id="scalar-keeps-last-row"),
        # Every row of the same tuple: the last row's value, read from the last chunk, stays.
        pytest.param(at, "p", pa.chunked_array([[1.5], [], [2.5]], pa.float64()), "a,x=2.5\n",
                     id="chunks-around-an-empty-one"),
    ]
    for type_ in INTEGER_TYPES:
        cases.append(pytest.param(at, "p", pa.array([5], type_), "a,x=5\n", id=f"{type_}"))
    # The UTC instant, whatever the column's zone.
    instant = utc(1970, 1, 2, 12, 30)
    for unit in SECONDS_PER_UNIT:
        for tz in TIME_ZONES:
            cases.append(pytest.param(at, "p", timestamps([instant], unit, tz), f"a,x={instant}\n",
                                      id=f"timestamp-{unit}-{tz}-into-double"))
    return cases


@pytest.mark.parametrize("index, name, column, expected", value_type_cases())
def test_value_column_types(walked, engine, index, name, column, expected):
    api = walked()
    index = {key: values * len(column) for key, values in index.items()}
    table = pa.table({**index, name: column})
    if expected.startswith("Date"):  # met on its row
        with pytest.raises(ZivozIzException) as raised:
            api.add_values_dataframe_arrow(name, table, {})
        assert str(raised.value) == expected
        assert raised.value.code == 100
    elif expected.startswith("["):
        before = snapshot(engine)
        empties = engine.call_count("VeltoIdentifierEmpty")
        with pytest.raises(ZivozIzException) as raised:
            api.add_values_dataframe_arrow(name, table, {})
        assert str(raised.value) == expected
        assert raised.value.code == 100
        assert snapshot(engine) == before
        assert engine.call_count("VeltoIdentifierEmpty") == empties
        # Passed over when told to skip: the identifier is emptied and nothing else is written.
        api.add_values_dataframe_arrow(name, table, {"validationType": "skip"})
        assert engine.read_back(name) == ""
    else:
        api.add_values_dataframe_arrow(name, table, {})
        assert engine.read_back(name) == expected


# ---------------------------------------------------------------------------------------------------
# Refused before anything changes: the message and code, and every identifier as it was.

def bad_input_cases():
    add = "add_values_dataframe_arrow"
    multi = "multi_add_values_dataframe_arrow"
    z = ZivozIzException
    r = RuntimeError  # the text conversions' own error
    p_table = pa.table({"i": ["a"], "j": ["x"], "p": [9.0]})
    v_table = pa.table({"i": ["b"], "v": [9.0]})
    uint64 = pa.array([1, 2**63], pa.uint64())
    not_a_table = "Expected a pyarrow.Table, got "
    other_domain = " has different index domain than the first identifier"
    return [
        # Option values of the wrong type: the binding layer's cast error.
        pytest.param(add, "p", p_table, {"extendType": 5}, RuntimeError, CAST_ERROR, None,
                     id="extendType-int"),
        pytest.param(add, "p", p_table, {"validationType": None}, RuntimeError, CAST_ERROR, None,
                     id="validationType-None"),
        pytest.param(add, "p", p_table, {"update": "yes"}, RuntimeError, CAST_ERROR, None, id="update-text"),
        pytest.param(multi, None, p_table, {"writeDefaults": [1]}, RuntimeError, CAST_ERROR, None,
                     id="writeDefaults-list"),
        pytest.param(add, "p", p_table, {"mapping": {"p": 5}}, RuntimeError, CAST_ERROR, None,
                     id="mapping-value-int"),
        pytest.param(add, "p", p_table, {"mapping": 5}, TypeError, "'int' object is not iterable", None,
                     id="mapping-not-a-dict"),
        # Not a table.
        pytest.param(add, "p", {"i": ["a"]}, {}, TypeError, f"[{add}] {not_a_table}dict", None,
                     id="dict-table"),
        pytest.param(multi, None, None, {}, TypeError, f"[{multi}] {not_a_table}NoneType", None,
                     id="None-table"),
        pytest.param(multi, None, pa.record_batch({"i": ["a"], "v": [1.0]}), {}, TypeError,
                     f"[{multi}] {not_a_table}pyarrow.lib.RecordBatch", None, id="record-batch"),
        # Names.
        pytest.param(add, "q", p_table, {}, z, f"[{add}] Identifier q not present in dataframe", 100,
                     id="name-absent"),
        pytest.param(add, "p", pa.table({}), {}, z, f"[{add}] Identifier p not present in dataframe", 100,
                     id="no-columns"),
        pytest.param(multi, None, pa.table({"i": ["a"], "zz": [1.0]}), {}, VeltoException,
                     "Error code: 11, message: no identifier or node is named 'zz'", 11,
                     id="unknown-identifier"),
        # Domains.
        pytest.param(multi, None, pa.table({"i": ["a"], "j": ["x"], "k": ["u"], "p": [9.0], "pik": [9.0]}),
                     {},
                     z, "[getSharedIndexDomain] Identifier pik" + other_domain, 100, id="domain-i-j-vs-i-k"),
        pytest.param(multi, None, pa.table({"i": ["a"], "j": ["x"], "p": [9.0], "pji": [9.0]}), {},
                     z, "[getSharedIndexDomain] Identifier pji" + other_domain, 100,
                     id="domain-order-matters"),
        pytest.param(add, "p", pa.table({"i": ["a"], "p": [9.0]}), {}, z,
                     "[createColumnMapping] Domain index j not present in table", 100,
                     id="domain-index-missing"),
        pytest.param(add, "v", pa.table({"k": ["u"], "v": [9.0]}), {}, z,
                     "[createColumnMapping] Domain index i not present in table", 100,
                     id="other-index-instead"),
        pytest.param(add, "v", pa.table({"i": ["a"], "k": ["u"], "v": [9.0]}), {}, z,
                     "[createColumnMapping] Index k is not in the index domain of the identifiers", 100,
                     id="index-outside-domain"),
        pytest.param(add, "v", v_table, {"mapping": {"i": "r"}}, z,
                     "[createColumnMapping] Domain index i not present in table", 100,
                     id="index-mapped-away"),
        # Two columns for one identifier.
        pytest.param(add, "v", pa.Table.from_arrays([pa.array(["a"]), pa.array([1.0]), pa.array([2.0])],
                                                    names=["i", "v", "v"]), {}, z,
                     shared("v", "v", "v"), 100, id="value-column-twice"),
        pytest.param(add, "v", pa.Table.from_arrays([pa.array(["a"]), pa.array(["b"]), pa.array([1.0])],
                                                    names=["i", "i", "v"]), {}, z,
                     shared("i", "i", "i"), 100, id="index-column-twice"),
        pytest.param(add, "v", pa.table({"i": ["a"], "v": [1.0], "w": [2.0]}), {"mapping": {"w": "v"}}, z,
                     shared("v", "w", "v"), 100, id="mapped-onto-a-value-column"),
        pytest.param(multi, None, pa.table({"v": [1.0], "i": ["a"], "label": ["b"]}), {"mapping": {"label": "i"}},
                     z, shared("i", "label", "i"), 100, id="mapped-onto-an-index-column"),
        pytest.param(multi, None, pa.table({"i": ["a"], "x": [1.0], "y": [2.0]}),
                     {"mapping": {"x": "w", "y": "w"}}, z, shared("x", "y", "w"), 100, id="two-mapped-to-one"),
        pytest.param(multi, None, pa.table({"i": ["a"], "I": ["a"]}), {}, z,
                     "[createColumnMapping] Invalid identifier type 1 for identifier 'I'", 100,
                     id="set-not-calendar"),
        pytest.param(multi, None, pa.table({"t": timestamps([utc(2024, 1, 2)], "s"), "c": [3.0],
                                            "Cal": timestamps([utc(2024, 1, 3)], "s")}), {}, z,
                     "[copyDataframeToVelto] Set Cal cannot take values from column 'Cal'", 100,
                     id="calendar-set-as-values"),
        pytest.param(add, "c", pa.table({"t": timestamps([utc(2024, 1, 2)], "s"), "c": [3.0],
                                         "days": timestamps([utc(2024, 1, 3)], "s")}),
                     {"mapping": {"days": "Cal"}}, z,
                     "[copyDataframeToVelto] Set Cal cannot take values from column 'days'", 100,
                     id="calendar-set-as-values-mapped"),
        pytest.param(multi, None, pa.table({"Cal": pa.array([], pa.timestamp("s"))}), {}, z,
                     "[copyDataframeToVelto] Set Cal cannot take values from column 'Cal'", 100,
                     id="calendar-set-as-values-no-rows"),
        pytest.param(add, "p", pa.table({"j": ["x"], "i": [1.5], "p": [9.0]}), {"validationType": "skip"},
                     z, element_type(4, "i", "double"), 100, id="float-index-even-with-skip"),
        pytest.param(multi, None, pa.table({"i": ["a"], "amount": pa.array([decimal.Decimal("1.5")])}),
                     {"mapping": {"amount": "v"}}, z, value_type(0, "amount", "decimal128(2, 1)"), 100,
                     id="column-of-no-transfer-named-apart"),
        # Values an integer identifier cannot hold, and uint64 beyond int64, found by a scan.
        pytest.param(add, "q", pa.table({"i": ["a", "b"], "j": ["x", "x"], "q": [1.0, float("nan")]}), {},
                     z, unstorable("nan", 1, "q"), 100, id="nan-into-integer"),
        pytest.param(add, "q", pa.table({"i": ["a"], "j": ["x"], "q": pa.array([-math.inf], pa.float32())}),
                     {}, z, unstorable("-inf", 0, "q"), 100, id="inf-float32-into-integer"),
        pytest.param(add, "q", pa.table({"i": ["a"], "j": ["x"], "q": [1e19]}), {}, z,
                     unstorable("1e+19", 0, "q"), 100, id="beyond-int64-into-integer"),
        pytest.param(add, "p", pa.table({"i": ["a", "b"], "j": ["x", "y"], "p": uint64}), {}, z,
                     unstorable("9223372036854775808", 1, "p"), 100, id="uint64-value-beyond-int64"),
        pytest.param(add, "pnn", pa.table({"nn": uint64, "pnn": [1.0, 2.0]}), {}, z,
                     unstorable("9223372036854775808", 1, "nn"), 100, id="uint64-label-beyond-int64"),
        # Texts that are no number for a numeric identifier, found by a scan: the conversion's own error
        # (RuntimeError) and text.
        pytest.param(add, "p", pa.table({"i": ["a", "b"], "j": ["x", "y"], "p": ["2.5", "abc"]}), {}, r,
                     no_number("abc", 1, "p", "p"), None, id="text-into-double"),
        pytest.param(add, "p", pa.table({"i": ["a", "b"], "j": ["x", "y"],
                                         "p": pa.array([None, "1e400"], pa.large_string())}), {}, r,
                     no_number("1e400", 1, "p", "p"), None, id="overflowing-large-text-into-double"),
        pytest.param(add, "q", pa.table({"i": ["a", "b"], "j": ["x", "y"], "q": ["7", "2.5"]}), {}, r,
                     no_number("2.5", 1, "q", "q", "int"), None, id="text-into-integer"),
        pytest.param(multi, None, pa.table({"i": ["a"], "j": ["x"], "text": ["1,5"]}),
                     {"mapping": {"text": "p"}}, r, no_number("1,5", 0, "text", "p"), None,
                     id="text-into-double-mapped"),
        pytest.param(add, "q", pa.table({"i": ["a"], "j": ["x"], "q": ["1_000"]}), {"validationType": "skip"},
                     r, no_number("1_000", 0, "q", "q", "int"), None, id="text-into-integer-skip"),
        # Every valid cell is looked at, also on a row the write would pass over: here a label that
        # "filter" drops.
        pytest.param(add, "p", pa.table({"i": ["a", "zz"], "j": ["x", "y"], "p": ["2.5", "abc"]}),
                     {"extendType": "filter"}, r, no_number("abc", 1, "p", "p"), None,
                     id="text-into-double-on-a-filtered-row"),
        # Timestamps beyond what a date-time holds, found by a scan, as values and as calendar elements.
        pytest.param(add, "p", pa.table({"i": ["a", "b"], "j": ["x", "y"],
                                         "p": timestamps([utc(2024, 1, 3), 2**62], "s")}), {}, z,
                     beyond_date_time(2**62, 1, "p", "p"), 100, id="timestamp-value-beyond"),
        pytest.param(add, "s", pa.table({"i": ["a"], "s": timestamps([-2**62], "s")}), {}, z,
                     beyond_date_time(-2**62, 0, "s", "s"), 100, id="timestamp-beyond-into-string"),
        pytest.param(add, "ec", pa.table({"i": ["a", "b"], "ec": timestamps([utc(2024, 1, 3), 2**62], "s")}),
                     {"extendType": "filter"}, z, beyond_date_time(2**62, 1, "ec", "ec"), 100,
                     id="timestamp-element-value-beyond"),
        pytest.param(add, "c", pa.table({"t": timestamps([utc(2024, 1, 3), 2**62], "s"), "c": [1.0, 2.0]}),
                     {}, z, beyond_date_time(2**62, 1, "t", "t"), 100, id="calendar-index-beyond"),
        pytest.param(add, "c", pa.table({"t": timestamps([utc(2024, 1, 3), 2**62], "s"), "c": [1.0, 2.0]}),
                     {"extendType": "filter"}, z, beyond_date_time(2**62, 1, "t", "t"), 100,
                     id="calendar-index-beyond-filter"),
        # Null columns hold no buffers, so this table costs nothing to build.
        pytest.param(add, "v", pa.table({"i": pa.nulls(2**31), "v": pa.nulls(2**31)}), {}, z,
                     "[copyDataframeToVelto] Table has 2147483648 rows; at most 2147483647 can be transferred",
                     100, id="too-many-rows"),
    ]


@pytest.mark.parametrize("method, name, table, options, error, message, code", bad_input_cases())
def test_bad_input_changes_nothing(walked, engine, method, name, table, options, error, message, code):
    api = walked()
    arguments = (table, options) if name is None else (name, table, options)
    before = snapshot(engine)
    empties = engine.call_count("VeltoIdentifierEmpty")
    with pytest.raises(error) as raised:
        getattr(api, method)(*arguments)
    if message == CAST_ERROR:
        assert message in str(raised.value)
    else:
        assert str(raised.value) == message
    if code is not None:
        assert raised.value.code == code
    assert snapshot(engine) == before
    assert engine.call_count("VeltoIdentifierEmpty") == empties


# ---------------------------------------------------------------------------------------------------
# Engine failures while writing, and the batches sent.

def many_rows(count: int) -> pa.Table:
    return pa.table({"i": [f"n{k}" for k in range(count)], "v": [float(k + 1) for k in range(count)]})


def test_rows_go_in_batches_of_1024(walked, engine):
    api = walked()
    engine.log_clear()
    api.add_values_dataframe_arrow("v", many_rows(2500), {})
    counts = [line.rsplit("count=", 1)[1] for line in engine.log_lines("VeltoValueAssignMulti")]
    assert counts == ["1024", "1024", "452"]
    stored = engine.read_back("v").splitlines()
    assert len(stored) == 2500
    assert stored[0] == "n0=1" and stored[-1] == "n2499=2500"


def test_failed_batch_raises_the_first_line_and_keeps_the_first_batch(walked, engine):
    api = walked()
    engine.inject_fault("VeltoValueAssignMulti", skip=1, code=7, message="store is full\nsecond line")
    with pytest.raises(ZivozIzException) as raised:
        api.add_values_dataframe_arrow("v", many_rows(2500), {})
    assert str(raised.value) == "[copyDataframeToVelto] error copying data to VELTO: v: store is full"
    assert raised.value.code == 100
    stored = engine.read_back("v").splitlines()
    assert stored == [f"n{k}={k + 1}" for k in range(1024)]


# The index column's handler asks first (its label "a" goes through the same calls), so the range
# handler's failure is the second call.
@pytest.mark.parametrize("entry_point, skip, name, table, text, kept", [
    pytest.param("VeltoIdentifierEmpty", 0, "v", {"i": ["b"], "v": [2.0]}, "v: refused here",
                 {"v": "a=0.25\n"}, id="empty"),
    pytest.param("VeltoSetElementNumber", 0, "v", {"i": ["d"], "v": [2.0]}, "i: refused here",
                 {"I": "a\nb\nc\n"}, id="element-creation"),
    pytest.param("VeltoSetAddElementRecursiveMulti", 0, "v", {"i": ["d"], "v": [2.0]}, "i: refused here", {},
                 id="element-addition"),
    pytest.param("VeltoSetElementNumber", 1, "e", {"i": ["a"], "e": ["w"]}, "J: refused here",
                 {"J": "x\ny\nz\n"}, id="range-creation"),
    pytest.param("VeltoSetAddElementRecursiveMulti", 1, "e", {"i": ["a"], "e": ["w"]}, "J: refused here", {},
                 id="range-addition"),
])
def test_engine_failures_raise_their_first_line(walked, engine, entry_point, skip, name, table, text, kept):
    api = walked()
    engine.inject_fault(entry_point, skip=skip, times=-1, code=9, message="refused here\nand more")
    with pytest.raises(ZivozIzException) as raised:
        api.add_values_dataframe_arrow(name, pa.table(table), {})
    assert str(raised.value) == "[copyDataframeToVelto] error copying data to VELTO: " + text
    assert raised.value.code == 100
    engine.inject_fault(entry_point, times=0)
    assert {key: engine.read_back(key) for key in kept} == kept


# ---------------------------------------------------------------------------------------------------
# Table -> engine -> table gives the input back.

def stamps(*days) -> pa.Array:
    return pa.array([datetime.datetime(*day) for day in days], pa.timestamp("ms"))


def round_trip_cases():
    i3 = ["a", "b", "c"]
    return [
        pytest.param("p", {"i": i3, "j": ["x", "z", "y"], "p": pa.array([0.1, -2.5, 1e300])}, id="double"),
        pytest.param("q", {"i": ["a", "c"], "j": ["y", "z"], "q": pa.array([-5, 2**31 - 1], pa.int32())},
                     id="integer"),
        pytest.param("b", {"i": ["a", "c"], "b": pa.array([1, 1], pa.int32())}, id="binary"),
        pytest.param("w", {"i": i3, "w": pa.array([1.5, 2.5, -3.0])}, id="type51"),
        pytest.param("v", {"i": i3, "v": pa.array([0.0001, 2.0, 3e-300])}, id="variable"),
        pytest.param("s", {"i": i3, "s": pa.array(["x" * 1023, "é" * 1024, "long " * 600])}, id="string"),
        pytest.param("e", {"i": i3, "e": pa.array(["z", "x", "y"])}, id="element-valued"),
        pytest.param("c", {"t": stamps((2024, 1, 1), (2024, 1, 10)), "c": pa.array([1.0, 2.0])},
                     id="calendar-index"),
        pytest.param("ch", {"h": stamps((1969, 12, 31, 22), (1970, 1, 1, 2)), "ch": pa.array([1.0, 2.0])},
                     id="calendar-1969"),
        pytest.param("ec", {"i": ["a", "b"], "ec": stamps((2024, 1, 5), (2024, 1, 1))}, id="calendar-range"),
        pytest.param("sd", {"sd": pa.array([-0.5])}, id="scalar"),
    ]


@pytest.mark.parametrize("name, columns", round_trip_cases())
def test_round_trip(walked, engine, name, columns):
    api = walked()
    table = pa.table(columns)
    api.add_values_dataframe_arrow(name, table, {})
    assert api.get_values_dataframe_arrow(name, []).equals(table)


@pytest.mark.parametrize("names, write_defaults, expected", [
    pytest.param([], True, None, id="no-names"),
    pytest.param(["p"], True, {"i": ["a", "b"], "j": ["x", "y"], "p": [1.5, 2.5]}, id="one-name"),
    pytest.param(["p", "pd"], False, {"i": ["a", "b"], "j": ["x", "y"], "p": [1.5, 2.5], "pd": [None, None]},
                 id="two-without-defaults"),
    pytest.param(["pd", "p"], True, {"i": ["a", "b"], "j": ["x", "y"], "pd": [7.5, 7.5], "p": [1.5, 2.5]},
                 id="two-with-defaults"),
])
def test_multi_values_table(walked, engine, names, write_defaults, expected):
    api = walked()
    table = api.get_multi_values_dataframe_arrow(names, ["not", "used"], write_defaults)
    assert (table if table is None else table.to_pydict()) == expected
