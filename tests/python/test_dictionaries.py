"""get_values and add_values: an identifier's data as a dictionary from index tuples to values."""
import copy
import datetime
import json
import pathlib
import re

import pyarrow  # noqa: F401  (the module finds Arrow's libraries through it)
import pytest

from rezezez_ado import VeltoException, ZivozIzException

DATA = pathlib.Path(__file__).parent / "data" / "transfer_project.json"
BASE_ROOTS = json.loads(DATA.read_text(encoding="utf-8"))["roots"]
EXPOSED = "Exposed"
DT = datetime.datetime

# Entry points that look an element up or create one; reading never calls them.
ELEMENT_LOOKUPS = [
    f"{name}{form}" for name in ("VeltoSetElementNumber", "VeltoSetNameToElement", "VeltoSetAddElementRecursiveMulti")
    for form in ("", "A", "W")
]

# What every test may look at, compared before and after a call that must change nothing.
WATCHED = ["p", "q", "pd", "qd", "v", "b", "w", "s", "e", "ec", "c", "ch", "pt", "sd", "ss", "I", "J", "R", "Cal"]

# A label index before a calendar index: a row is read up to its first index part that gives no element.
MIXED = {"name": "pt", "kind": "parameter", "index": ["i", "t"], "data": [[["a", "2024-01-01"], 9]]}


def node(roots: list, name: str) -> dict:
    stack = list(roots)
    while stack:
        current = stack.pop()
        if current["name"] == name:
            return current
        stack.extend(child for child in current.get("children", []) if "name" in child)
    raise KeyError(name)


def project(data: dict | None = None, sets: list | None = None, identifiers: list | None = None) -> list:
    """The transfer project with pt (MIXED), `data` replacing the named identifiers' data, extra sets
    and identifiers, and an empty set to walk with."""
    roots = copy.deepcopy(BASE_ROOTS)
    node(roots, "Data")["children"].append(copy.deepcopy(MIXED))
    for name, rows in (data or {}).items():
        node(roots, name)["data"] = rows
    node(roots, "Sets")["children"].extend(sets or [])
    node(roots, "Data")["children"].extend(identifiers or [])
    roots.append({"name": EXPOSED, "kind": "set", "elements": []})
    return roots


@pytest.fixture
def model(open_model):
    """A walked VeltoAPI over the transfer project (see project())."""

    def model(**changes):
        api = open_model(project(**changes))
        api.walk_model(0, EXPOSED)
        return api

    return model


def snapshot(engine) -> dict:
    return {name: engine.read_back(name) for name in WATCHED}


def lookups(engine) -> dict:
    return {name: engine.call_count(name) for name in ELEMENT_LOOKUPS}


def same_values_and_types(actual: dict, expected: dict):
    assert actual == expected
    assert {key: type(value) for key, value in actual.items()} == {key: type(value) for key, value in expected.items()}


# --------------------------------------------------------------------------------------------------
# Reading

READS = [
    # (identifier, its data in the project or None for the file's, expected dictionary in engine order)
    pytest.param("p", None, {("a", "x"): 1.5, ("b", "y"): 2.5}, id="double-two-indices"),
    pytest.param("v", None, {"a": 0.25}, id="one-index-key-is-the-label"),
    pytest.param("q", [[["a", "y"], -5], [["c", "z"], 7]], {("a", "y"): -5.0, ("c", "z"): 7.0}, id="integer-as-float"),
    pytest.param("b", None, {"b": 1.0}, id="binary-as-float"),
    pytest.param("w", None, {"c": 4.5}, id="type51"),
    pytest.param("s", None, {"a": "alpha"}, id="string"),
    pytest.param("s", [[["a"], ""], [["c"], "gamma"]], {"a": None, "c": "gamma"}, id="empty-string-is-None"),
    pytest.param("e", None, {"a": "y"}, id="element-valued-label"),
    pytest.param("ec", [[["a"], "2024-01-03"], [["c"], "2024-01-10"]],
                 {"a": DT(2024, 1, 3), "c": DT(2024, 1, 10)}, id="calendar-range-datetime"),
    pytest.param("eh", [[["b"], "1969-12-31 23:00"], [["c"], "1970-01-01 01:00"]],
                 {"b": DT(1969, 12, 31, 23), "c": DT(1970, 1, 1, 1)}, id="hourly-range-across-1970"),
    pytest.param("c", None, {DT(2024, 1, 2): 3.0}, id="calendar-index-datetime-key"),
    pytest.param("ch", [[["1969-12-31 22:00"], 1], [["1970-01-01 00:00"], 2], [["1970-01-01 02:00"], 3]],
                 {DT(1969, 12, 31, 22): 1.0, DT(1970, 1, 1): 2.0, DT(1970, 1, 1, 2): 3.0}, id="hourly-index-1969-1970"),
    pytest.param("pji", [[["z", "a"], 1], [["x", "c"], 2]], {("x", "c"): 2.0, ("z", "a"): 1.0},
                 id="key-in-domain-order"),
    pytest.param("q", [[["c", "z"], 1], [["a", "y"], 2], [["b", "x"], 3]],
                 {("a", "y"): 2.0, ("b", "x"): 3.0, ("c", "z"): 1.0}, id="ascending-tuple-order"),
    pytest.param("sd", None, {(): 42.0}, id="scalar-empty-tuple-key"),
    pytest.param("si", None, {(): 0.0}, id="scalar-without-value"),
    pytest.param("ss", None, {(): None}, id="scalar-string-empty"),
    pytest.param("se", None, {(): None}, id="scalar-element-none"),
    pytest.param("sec", None, {(): None}, id="scalar-calendar-element-none"),
    pytest.param("pd", None, {}, id="no-values"),
]


@pytest.mark.parametrize("name, data, expected", READS)
def test_get_values(engine, model, name, data, expected):
    api = model(data={name: data} if data is not None else None)
    before = snapshot(engine)
    result = api.get_values(name)
    same_values_and_types(result, expected)
    assert list(result) == list(expected)
    assert snapshot(engine) == before


@pytest.mark.parametrize("name", ["p", "v", "s", "e", "ec", "eh", "c", "ch", "sd", "sec", "pd"])
def test_get_values_looks_up_and_creates_no_element(engine, model, name):
    api = model(data={"ec": [[["a"], "2024-01-03"]], "eh": [[["b"], "1969-12-31 23:00"]],
                      "ch": [[["1970-01-01 01:00"], 4]]})
    sets = ("I", "J", "Cal", "Hours")
    before, sets_before = lookups(engine), {set_name: engine.read_back(set_name) for set_name in sets}
    api.get_values(name)
    assert lookups(engine) == before
    assert {set_name: engine.read_back(set_name) for set_name in sets} == sets_before


def test_labels_come_back_exactly_as_stored(engine, model):
    api = model(
        sets=[{"name": "L", "kind": "set", "elements": [" a ", "b\t", "c"],
               "children": [{"name": "l", "kind": "index"}]}],
        identifiers=[
            {"name": "pl", "kind": "parameter", "index": ["l"], "data": [[[" a "], 1], [["b\t"], 2]]},
            {"name": "el", "kind": "element_parameter", "index": ["l"], "range": "L", "data": [[["c"], " a "]]},
        ])
    assert api.get_values("pl") == {" a ": 1.0, "b\t": 2.0}
    assert api.get_values("el") == {"c": " a "}


READ_ERRORS = [
    pytest.param("Cal", ZivozIzException, 100, "[copyDataFrametoDict] Invalid identifier type 1 for identifier 'Cal'",
                 id="calendar-set"),
    pytest.param("I", ZivozIzException, 100, "[createColumnMapping] Invalid identifier type 1 for identifier 'I'",
                 id="plain-set"),
    pytest.param("i", ZivozIzException, 100,
                 "[createColumnMapping] Index i is not in the index domain of the identifiers", id="index"),
    pytest.param("nosuch", VeltoException, 11, "Error code: 11, message: no identifier or node is named 'nosuch'",
                 id="unknown-name"),
]


@pytest.mark.parametrize("name, error, code, message", READ_ERRORS)
def test_get_values_refuses(engine, model, name, error, code, message):
    api = model()
    with pytest.raises(error) as raised:
        api.get_values(name)
    assert (type(raised.value), str(raised.value), raised.value.code) == (error, message, code)


# --------------------------------------------------------------------------------------------------
# Writing, read back through the engine

ROUND_TRIPS = [
    pytest.param("p", {("c", "y"): 1e300, ("a", "x"): 1.25, ("b", "z"): -3.5}, id="double"),
    pytest.param("p", {("a", "x"): 1, ("b", "y"): 2}, id="ints-into-double"),
    pytest.param("q", {("a", "x"): 1, ("b", "y"): -2147483648, ("c", "z"): 2147483647}, id="integer"),
    pytest.param("qd", {"a": 5, "c": True}, id="integer-with-default-and-bool"),
    pytest.param("b", {"a": 1, "c": True}, id="binary"),
    pytest.param("w", {"a": 2.5, "b": -1}, id="type51"),
    pytest.param("v", {"c": 7, "b": 0.125}, id="variable"),
    pytest.param("s", {"a": "é" * 1023, "b": "ü" * 1024, "c": "x" * 3000}, id="string-long"),
    pytest.param("s", {"a": "  padded\t", "b": "ünï\ncode"}, id="string-as-given"),
    pytest.param("e", {"a": "z", "b": "x"}, id="element-valued"),
    pytest.param("er", {"c": "high"}, id="element-valued-read-only-range"),
    pytest.param("c", {DT(2024, 1, 10): 2, DT(2024, 1, 1): 1}, id="calendar-index"),
    pytest.param("ch", {DT(1969, 12, 31, 22): 1, DT(1969, 12, 31, 23): 2, DT(1970, 1, 1): 3, DT(1970, 1, 1, 2): 4},
                 id="hourly-index-1969-1970"),
    pytest.param("pji", {("z", "a"): 1, ("x", "c"): 2}, id="domain-order"),
    pytest.param("pn", {"c": 3}, id="subset-index"),
    pytest.param("sd", {(): 1.5}, id="scalar-double"),
    pytest.param("si", {(): -7}, id="scalar-integer"),
    pytest.param("sb", {(): 1}, id="scalar-binary"),
    pytest.param("ss", {(): "text"}, id="scalar-string"),
    pytest.param("se", {(): "y"}, id="scalar-element"),
]


def as_read(values: dict) -> dict:
    """What get_values gives for what add_values took: numbers as float."""
    return {key: float(value) if isinstance(value, (int, float)) else value for key, value in values.items()}


@pytest.mark.parametrize("name, values", ROUND_TRIPS)
def test_round_trip(engine, model, name, values):
    api = model()
    api.add_values(name, values, {})
    same_values_and_types(api.get_values(name), as_read(values))


@pytest.mark.parametrize("options, keeps", [
    pytest.param({}, False, id="default"),
    pytest.param({"update": False}, False, id="false"),
    pytest.param({"update": None}, False, id="None"),
    pytest.param({"update": True}, True, id="true"),
    pytest.param({"update": 1}, True, id="one"),
])
@pytest.mark.parametrize("values", [{"b": 1.0}, {}], ids=["one-entry", "empty-dict"])
def test_update_keeps_other_values(engine, model, options, keeps, values):
    api = model()
    emptied = engine.call_count("VeltoIdentifierEmpty")
    api.add_values("v", values, options)
    assert api.get_values("v") == ({"a": 0.25} if keeps else {}) | values
    assert engine.call_count("VeltoIdentifierEmpty") - emptied == (0 if keeps else 1)


@pytest.mark.parametrize("name, values, expected", [
    pytest.param("v", {"b": 2}, {"b": 2.0}, id="label"),
    pytest.param("v", {("b",): 2}, {"b": 2.0}, id="one-tuple"),
    pytest.param("c", {(DT(2024, 1, 4),): 2}, {DT(2024, 1, 4): 2.0}, id="one-tuple-datetime"),
    pytest.param("c", {DT(2024, 1, 4, 0, 0, 0, 999999): 2}, {DT(2024, 1, 4): 2.0}, id="microseconds-dropped"),
    pytest.param("p", {("", "x"): 5, ("c", "z"): 6}, {("c", "z"): 6.0}, id="empty-label"),
    # The row is passed over at its empty label, before its date-time cell is read.
    pytest.param("pt", {("", "2024-01-02"): 1, ("b", DT(2024, 1, 3)): 2}, {("b", DT(2024, 1, 3)): 2.0},
                 id="empty-label-before-text-for-date"),
])
def test_key_forms(engine, model, name, values, expected):
    api = model()
    api.add_values(name, values, {})
    assert api.get_values(name) == expected


# Labels that cleaning leaves blank (controls become spaces) are empty labels.
BLANKS = ["   ", "\t", "\n", "\ufeff", " \ufeff ", "\x01", "\x1f", " \x02\t"]


@pytest.mark.parametrize("blank", BLANKS)
@pytest.mark.parametrize("options", [{}, {"extendType": "filter"}, {"extendType": "error"}])
def test_key_labels_that_clean_to_nothing_pass_their_row_over(engine, model, blank, options):
    api = model()
    sets = {name: engine.read_back(name) for name in ("I", "J")}
    api.add_values("p", {("a", "x"): 1, (blank, "y"): 2, ("c", "z"): 3, ("b", blank): 4}, options)
    assert api.get_values("p") == {("a", "x"): 1.0, ("c", "z"): 3.0}
    assert {name: engine.read_back(name) for name in sets} == sets


@pytest.mark.parametrize("blank", BLANKS)
@pytest.mark.parametrize("options", [{}, {"extendType": "filter"}, {"extendType": "error"}])
def test_element_values_that_clean_to_nothing_are_no_element(engine, model, blank, options):
    api = model()
    range_set = engine.read_back("J")
    api.add_values("e", {"a": "x", "b": blank, "c": "z"}, options)
    assert api.get_values("e") == {"a": "x", "c": "z"}
    assert engine.read_back("J") == range_set


def test_mapping_option_names_the_identifier_written(engine, model):
    api = model()
    before = engine.read_back("p")
    api.add_values("p", {("a", "x"): 9}, {"mapping": {"p": "pd"}})
    assert engine.read_back("p") == before
    assert api.get_values("pd") == {("a", "x"): 9.0}


EXTEND_CASES = [
    # (identifier, values, options, expected data afterwards or the message raised)
    pytest.param("v", {"d": 1}, {}, {"d": 1.0}, id="extend-adds"),
    pytest.param("v", {"d": 1, "b": 2}, {"extendType": "filter"}, {"b": 2.0}, id="filter-passes-over"),
    pytest.param("v", {"d": 1}, {"extendType": "error"}, "Element 'd' not found in set I", id="error"),
    pytest.param("pr", {"mid": 1}, {}, "Element 'mid' cannot be added to read-only set R", id="read-only"),
    pytest.param("pr", {"low": 1}, {}, {"low": 1.0}, id="read-only-present"),
    pytest.param("c", {DT(2025, 1, 1): 1}, {}, "Date '2025-01-01 00:00:00' cannot be added to read-only calendar Cal",
                 id="date-outside-calendar"),
    pytest.param("c", {DT(2024, 1, 3, 12): 1, DT(2024, 1, 4): 2}, {"extendType": "filter"}, {DT(2024, 1, 4): 2.0},
                 id="date-off-grid-filtered"),
    pytest.param("e", {"a": "w"}, {"extendType": "error"}, "Element 'w' not found in set J", id="range-label-missing"),
    pytest.param("pt", {("zz", "2024-01-02"): 1, ("b", DT(2024, 1, 4)): 2}, {"extendType": "filter"},
                 {("b", DT(2024, 1, 4)): 2.0}, id="filtered-label-before-text-for-date"),
]


@pytest.mark.parametrize("name, values, options, outcome", EXTEND_CASES)
def test_missing_elements(engine, model, name, values, options, outcome):
    api = model()
    if isinstance(outcome, str):
        with pytest.raises(ZivozIzException) as raised:
            api.add_values(name, values, options)
        assert (str(raised.value), raised.value.code) == (outcome, 100)
    else:
        api.add_values(name, values, options)
        assert api.get_values(name) == outcome


CAST = r"Unable to cast .*"

BAD_INPUTS = [
    # (identifier, values, options, exception, code or None, message as a regular expression)
    pytest.param("p", {"a": 1}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Key with 1 items on row 0 does not match the 2 indices of identifier 'p'",
                 id="label-for-two-indices"),
    pytest.param("p", {("a", "x"): 1, ("b", "y", "z"): 2}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Key with 3 items on row 1 does not match the 2 indices of identifier 'p'",
                 id="long-tuple-second-row"),
    pytest.param("p", {(): 1}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Key with 0 items on row 0 does not match the 2 indices of identifier 'p'",
                 id="scalar-key-for-two-indices"),
    pytest.param("v", {("a", "b"): 1}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Key with 2 items on row 0 does not match the 1 indices of identifier 'v'",
                 id="pair-for-one-index"),
    pytest.param("v", {(): 1}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Key with 0 items on row 0 does not match the 1 indices of identifier 'v'",
                 id="scalar-key-for-one-index"),
    pytest.param("sd", {"a": 1}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Key with 1 items on row 0 does not match the 0 indices of identifier 'sd'",
                 id="label-for-scalar"),
    pytest.param("sd", {("a",): 1}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Key with 1 items on row 0 does not match the 0 indices of identifier 'sd'",
                 id="one-tuple-for-scalar"),
    pytest.param("q", {("a", "x"): 1.5}, {}, RuntimeError, None,
                 r"\[copyDictToDataFrame\] Value 1\.5 on row 0 cannot be converted to a 32-bit int for identifier 'q'",
                 id="float-for-integer"),
    pytest.param("q", {("a", "x"): 1, ("b", "y"): 2**31}, {}, RuntimeError, None,
                 r"\[copyDictToDataFrame\] Value 2147483648 on row 1 cannot be converted to a 32-bit int for "
                 r"identifier 'q'", id="integer-beyond-32-bits"),
    pytest.param("b", {"a": 0.5}, {}, RuntimeError, None,
                 r"\[copyDictToDataFrame\] Value 0\.5 on row 0 cannot be converted to a 32-bit int for identifier 'b'",
                 id="float-for-binary"),
    pytest.param("p", {("a", "x"): "1.5"}, {}, RuntimeError, None,
                 r"\[copyDictToDataFrame\] Value '1\.5' on row 0 cannot be converted to float for identifier 'p'",
                 id="text-for-double"),
    pytest.param("w", {"a": None}, {}, RuntimeError, None,
                 r"\[copyDictToDataFrame\] Value None on row 0 cannot be converted to float for identifier 'w'",
                 id="None-for-type51"),
    pytest.param("s", {"a": 5}, {}, RuntimeError, None,
                 r"\[copyDictToDataFrame\] Value 5 on row 0 cannot be converted to str for identifier 's'",
                 id="int-for-string"),
    pytest.param("e", {"a": "x", "b": None}, {}, RuntimeError, None,
                 r"\[copyDictToDataFrame\] Value None on row 1 cannot be converted to str for identifier 'e'",
                 id="None-for-element"),
    pytest.param("ec", {"a": DT(2024, 1, 2)}, {}, RuntimeError, None,
                 r"\[copyDictToDataFrame\] Value datetime\.datetime\(2024, 1, 2, 0, 0\) on row 0 cannot be converted "
                 r"to str for identifier 'ec'", id="datetime-for-calendar-range"),
    pytest.param("ec", {"a": "2024-01-02"}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Failed to append value on row 0 to identifier 'ec': \S.*",
                 id="label-for-calendar-range"),
    pytest.param("Cal", {(): DT(2024, 1, 2)}, {}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Invalid identifier type 1 for identifier 'Cal'", id="calendar-set"),
    pytest.param("I", {(): "a"}, {}, ZivozIzException, 100,
                 r"\[createColumnMapping\] Invalid identifier type 1 for identifier 'I'", id="set"),
    pytest.param("I", {(): "a"}, {"validationType": "skip"}, ZivozIzException, 100,
                 r"\[copyDictToDataFrame\] Invalid identifier type 1 for identifier 'I'", id="set-skip"),
    pytest.param("i", {"a": 1}, {}, ZivozIzException, 100,
                 r"\[createColumnMapping\] Index i is not in the index domain of the identifiers", id="index"),
    pytest.param("nosuch", {}, {}, VeltoException, 11, r"Error code: 11, message: no identifier or node is named "
                 r"'nosuch'", id="unknown-identifier"),
    pytest.param("v", {"a": 1}, {"update": "yes"}, RuntimeError, None, CAST, id="update-text"),
    pytest.param("v", {"a": 1}, {"extendType": 5}, RuntimeError, None, CAST, id="extend-type-int"),
    pytest.param("v", {"a": 1}, {"validationType": None}, RuntimeError, None, CAST, id="validation-type-None"),
    pytest.param("v", {"a": 1}, {"mapping": 5}, TypeError, None, r".+", id="mapping-not-a-dict"),
    pytest.param("v", {"a": 1}, {"mapping": {"v": 5}}, RuntimeError, None, CAST, id="mapping-value-int"),
]


@pytest.mark.parametrize("name, values, options, error, code, message", BAD_INPUTS)
def test_bad_input_changes_nothing(engine, model, name, values, options, error, code, message):
    api = model()
    before, emptied = snapshot(engine), engine.call_count("VeltoIdentifierEmpty")
    with pytest.raises(error) as raised:
        api.add_values(name, values, options)
    assert type(raised.value) is error
    assert re.fullmatch(message, str(raised.value)), str(raised.value)
    if code is not None:
        assert raised.value.code == code
    del raised
    assert snapshot(engine) == before
    assert engine.call_count("VeltoIdentifierEmpty") == emptied


# --------------------------------------------------------------------------------------------------
# Batches and engine failures

BIG = 2500
BIG_SET = {"name": "L", "kind": "set", "elements": [f"l{n:04d}" for n in range(BIG)],
           "children": [{"name": "l", "kind": "index"}]}
BIG_IDENTIFIER = {"name": "big", "kind": "parameter", "index": ["l"]}
BIG_VALUES = {f"l{n:04d}": float(n + 1) for n in range(BIG)}


def test_values_go_in_batches_of_1024(engine, model):
    api = model(sets=[BIG_SET], identifiers=[BIG_IDENTIFIER])
    engine.log_clear()
    api.add_values("big", BIG_VALUES, {})
    counts = [line.rsplit("count=", 1)[1] for line in engine.log_lines("VeltoValueAssignMulti")]
    assert counts == ["1024", "1024", "452"]
    assert api.get_values("big") == BIG_VALUES


def test_failing_batch_keeps_the_first(engine, model):
    api = model(sets=[BIG_SET], identifiers=[BIG_IDENTIFIER])
    engine.inject_fault("VeltoValueAssignMulti", skip=1, code=13, message="batch refused\nsecond line")
    with pytest.raises(ZivozIzException) as raised:
        api.add_values("big", BIG_VALUES, {})
    assert (str(raised.value), raised.value.code) == (
        "[copyDataframeToVelto] error copying data to VELTO: big: batch refused", 100)
    del raised
    assert api.get_values("big") == dict(list(BIG_VALUES.items())[:1024])


def test_failing_read_raises(engine, model):
    api = model(sets=[BIG_SET], identifiers=[{**BIG_IDENTIFIER, "data": [[[k], v] for k, v in BIG_VALUES.items()]}])
    engine.inject_fault("VeltoValueNextMulti", skip=1, code=13, message="read refused\nsecond line")
    with pytest.raises(ZivozIzException) as raised:
        api.get_values("big")
    assert (str(raised.value), raised.value.code) == (
        "[copyVeltoToDataframe] error copying data from VELTO: big: read refused", 100)


def test_date_the_engine_cannot_give(engine, model):
    """A calendar element without a date: a value becomes None, a key cannot be made."""
    api = model(data={"ec": [[["a"], "2024-01-03"], [["b"], "2024-01-04"]]})
    engine.inject_fault("VeltoSetElementToDate", code=40, message="no date")
    assert api.get_values("ec") == {"a": None, "b": DT(2024, 1, 4)}
    engine.inject_fault("VeltoSetElementToDate", code=40, message="no date")
    with pytest.raises(ZivozIzException) as raised:
        api.get_values("c")
    assert (str(raised.value), raised.value.code) == (
        "[getElementFromRow] Error reading datetime element from row 0: ", 100)


# --------------------------------------------------------------------------------------------------
# Key parts that name no element: refused before anything is emptied


class Opaque:
    def __repr__(self):
        return "Opaque()"


def key_refusal(part: str, kind: str, row: int, index: str, identifier: str, calendar: bool = False) -> str:
    wanted = "datetime.datetime for calendar index" if calendar else "str label for index"
    return (f"[copyDictToDataFrame] Key part {part} of type {kind} on row {row} is no {wanted} {index} of "
            f"identifier '{identifier}'")


KEY_PART_REFUSALS = [
    # (identifier, values, options, message)
    pytest.param("v", {1: 2.0}, {}, key_refusal("1", "int", 0, "i", "v"), id="int-key"),
    pytest.param("v", {"a": 1, 1.5: 2.0}, {}, key_refusal("1.5", "float", 1, "i", "v"), id="float-key-second-row"),
    pytest.param("v", {b"a": 2.0}, {}, key_refusal("b'a'", "bytes", 0, "i", "v"), id="bytes-key"),
    pytest.param("v", {None: 2.0}, {}, key_refusal("None", "NoneType", 0, "i", "v"), id="None-key"),
    pytest.param("v", {True: 2.0}, {}, key_refusal("True", "bool", 0, "i", "v"), id="bool-key"),
    pytest.param("v", {Opaque(): 2.0}, {}, key_refusal("Opaque()", "Opaque", 0, "i", "v"), id="other-object-key"),
    pytest.param("v", {(7,): 2.0}, {"update": True}, key_refusal("7", "int", 0, "i", "v"), id="int-in-one-tuple-update"),
    pytest.param("p", {(1, "x"): 5, ("b", "y"): 6}, {}, key_refusal("1", "int", 0, "i", "p"), id="int-part"),
    pytest.param("p", {("b", "y"): 6, ("a", None): 5}, {}, key_refusal("None", "NoneType", 1, "j", "p"),
                 id="None-part"),
    pytest.param("p", {("a", datetime.date(2024, 1, 1)): 5}, {},
                 key_refusal("datetime.date(2024, 1, 1)", "datetime.date", 0, "j", "p"), id="date-for-label"),
    pytest.param("p", {(DT(2024, 1, 1), "x"): 5}, {},
                 key_refusal("datetime.datetime(2024, 1, 1, 0, 0)", "datetime.datetime", 0, "i", "p"),
                 id="datetime-for-label"),
    pytest.param("p", {("a", "x"): 1, ("b", b"y"): 2}, {"extendType": "filter"},
                 key_refusal("b'y'", "bytes", 1, "j", "p"), id="bytes-part-filter"),
    pytest.param("c", {datetime.date(2024, 1, 3): 1}, {},
                 key_refusal("datetime.date(2024, 1, 3)", "datetime.date", 0, "t", "c", calendar=True),
                 id="date-for-calendar"),
    pytest.param("c", {DT(2024, 1, 3): 1, 5: 2}, {}, key_refusal("5", "int", 1, "t", "c", calendar=True),
                 id="int-for-calendar"),
    pytest.param("pt", {(None, "2024-01-02"): 1}, {}, key_refusal("None", "NoneType", 0, "i", "pt"),
                 id="None-label-before-date"),
    pytest.param("pt", {("", None): 1}, {}, key_refusal("None", "NoneType", 0, "t", "pt", calendar=True),
                 id="None-date-after-empty-label"),
    pytest.param("pt", {("zz", None): 1}, {"extendType": "filter"},
                 key_refusal("None", "NoneType", 0, "t", "pt", calendar=True), id="None-date-filter"),
    pytest.param("pt", {("b", datetime.date(2024, 1, 3)): 1}, {"extendType": "error"},
                 key_refusal("datetime.date(2024, 1, 3)", "datetime.date", 0, "t", "pt", calendar=True),
                 id="date-for-calendar-error-mode"),
    pytest.param("c", {"2024-01-03": 1}, {}, key_refusal("'2024-01-03'", "str", 0, "t", "c", calendar=True),
                 id="label-for-calendar-index"),
    pytest.param("pt", {("b", DT(2024, 1, 2)): 1, ("a", "2024-01-03"): 2}, {},
                 key_refusal("'2024-01-03'", "str", 1, "t", "pt", calendar=True), id="label-then-text-for-date"),
    pytest.param("pt", {("a", "2024-01-03"): 1}, {"extendType": "error"},
                 key_refusal("'2024-01-03'", "str", 0, "t", "pt", calendar=True), id="label-for-calendar-error-mode"),
]


@pytest.mark.parametrize("name, values, options, message", KEY_PART_REFUSALS)
def test_key_parts_that_name_no_element_are_refused(engine, model, name, values, options, message):
    api = model()
    before, emptied = snapshot(engine), engine.call_count("VeltoIdentifierEmpty")
    with pytest.raises(ZivozIzException) as raised:
        api.add_values(name, values, options)
    assert (str(raised.value), raised.value.code) == (message, 100)
    del raised
    assert snapshot(engine) == before
    assert engine.call_count("VeltoIdentifierEmpty") == emptied


# --------------------------------------------------------------------------------------------------
# Integers beyond 32 bits read as a dictionary

WIDE = [2**31, -2**31 - 1, 2**40, 2**62, -2**63, 2**63 - 1]


def test_get_values_gives_every_64_bit_integer_as_its_nearest_float(engine, model):
    labels = [("a", "x"), ("a", "y"), ("a", "z"), ("b", "x"), ("b", "y"), ("b", "z")]
    api = model(data={"q": [[list(key), value] for key, value in zip(labels, WIDE)]})
    result = api.get_values("q")
    same_values_and_types(result, {key: float(value) for key, value in zip(labels, WIDE)})
    assert result[("b", "z")] == 9223372036854775808.0  # 2^63 - 1 has no double; the nearest is 2^63
    # The table readers keep their 32-bit column.
    with pytest.raises(ZivozIzException) as raised:
        api.get_values_dataframe_arrow("q", [])
    assert str(raised.value) == "[copyVeltoToDataframe] Value 2147483648 on row 0 does not fit the 32-bit column 'q'"


def test_get_values_of_many_wide_integers(engine, model):
    """Several transfer blocks, the rows written in bulk as well as one by one."""
    data = [[[f"l{n:04d}"], (n - BIG // 2) * 2**33 + n] for n in range(BIG)]
    api = model(sets=[BIG_SET], identifiers=[{**BIG_IDENTIFIER, "storage": "integer", "data": data}])
    same_values_and_types(api.get_values("big"), {key[0]: float(value) for key, value in data})


# --------------------------------------------------------------------------------------------------
# Time zones: an aware datetime key stands for its UTC instant

UTC = datetime.timezone.utc
ZONE_SETS = [
    {"name": "Days", "kind": "calendar", "begin": "2024-02-28", "end": "2024-03-02", "unit": "day",
     "format": "%Y-%m-%d", "children": [{"name": "dd", "kind": "index"}]},
    {"name": "Clock", "kind": "calendar", "begin": "2024-02-29 00:00", "end": "2024-03-01 23:00", "unit": "hour",
     "format": "%Y-%m-%d %H:00", "children": [{"name": "hh", "kind": "index"}]},
]
ZONE_IDENTIFIERS = [{"name": "pday", "kind": "parameter", "index": ["dd"]},
                    {"name": "phour", "kind": "parameter", "index": ["hh"]},
                    {"name": "pih", "kind": "parameter", "index": ["i", "hh"]}]


def zone(hours: float) -> datetime.timezone:
    return datetime.timezone(datetime.timedelta(hours=hours))


@pytest.mark.parametrize("name, key, expected", [
    pytest.param("pday", DT(2024, 3, 1, 5, tzinfo=zone(5)), DT(2024, 3, 1), id="day-plus-5"),
    pytest.param("pday", DT(2024, 2, 29, 19, tzinfo=zone(-5)), DT(2024, 3, 1), id="day-minus-5"),
    pytest.param("pday", DT(2024, 3, 1, tzinfo=UTC), DT(2024, 3, 1), id="day-utc"),
    pytest.param("pday", DT(2024, 3, 1), DT(2024, 3, 1), id="day-naive"),
    pytest.param("phour", DT(2024, 3, 1, tzinfo=zone(5)), DT(2024, 2, 29, 19), id="hour-plus-5"),
    pytest.param("phour", DT(2024, 3, 1, 5, 30, tzinfo=zone(5.5)), DT(2024, 3, 1), id="hour-plus-5-30"),
    pytest.param("phour", DT(2024, 2, 29, 22, tzinfo=zone(-3)), DT(2024, 3, 1, 1), id="hour-minus-3"),
    pytest.param("phour", DT(2024, 3, 1, 7), DT(2024, 3, 1, 7), id="hour-naive"),
    pytest.param("pih", ("b", DT(2024, 3, 1, 2, tzinfo=zone(1))), ("b", DT(2024, 3, 1, 1)), id="tuple-plus-1"),
])
def test_aware_datetime_keys_stand_for_their_utc_instant(engine, model, name, key, expected):
    api = model(sets=ZONE_SETS, identifiers=ZONE_IDENTIFIERS)
    api.add_values(name, {key: 4}, {})
    assert api.get_values(name) == {expected: 4.0}


def test_an_aware_key_outside_the_calendar_is_refused_by_its_utc_instant(engine, model):
    api = model(sets=ZONE_SETS, identifiers=ZONE_IDENTIFIERS)
    with pytest.raises(ZivozIzException) as raised:
        api.add_values("pday", {DT(2024, 3, 1, tzinfo=zone(5)): 1}, {})
    assert str(raised.value) == "Date '2024-02-29 19:00:00' cannot be added to read-only calendar Days"
