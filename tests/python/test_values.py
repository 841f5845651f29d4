"""Single values and set contents as plain Python objects: get_value, add_value, get_set_values and
add_set_values against the stand-in transfer project."""
import ctypes
import datetime
import json
import math
import pathlib

import pyarrow  # noqa: F401  (the module finds Arrow's libraries through it)
import pytest

from rezezez_ado import VeltoException, ZivozIzException, int_vector

DATA = pathlib.Path(__file__).resolve().parent / "data"
# The transfer project with an empty set for the walk to expose.
ROOTS = json.loads((DATA / "transfer_project.json").read_text(encoding="utf-8"))["roots"] + [
    {"name": "Exposed", "kind": "set"}]


class Model:
    """A walked API object over the transfer project, and element numbers by label."""

    def __init__(self, api, engine):
        self.api = api
        self.engine = engine
        lookup = engine.lib.VeltoSetNameToElementW
        lookup.argtypes = [ctypes.c_int, ctypes.c_wchar_p, ctypes.POINTER(ctypes.c_int)]

    def element(self, set_name: str, label: str) -> int:
        handle = self.api.get_identifier_info(set_name, True).data_handle
        element = ctypes.c_int(0)
        assert self.engine.lib.VeltoSetNameToElementW(handle, label, ctypes.byref(element)) == 1
        assert element.value != 0, f"{label} not in {set_name}"
        return element.value

    def tuple(self, *labels: str) -> int_vector:
        """Labels as "Set:label" (or plain integers for element numbers)."""
        elements = []
        for label in labels:
            if isinstance(label, int):
                elements.append(label)
            else:
                set_name, _, name = label.partition(":")
                elements.append(self.element(set_name, name))
        return int_vector(elements)


@pytest.fixture
def make_model(engine, open_walked):
    """Made inside each test, so that the object and its handles are gone before the handle balance."""
    return lambda: Model(open_walked(ROOTS), engine)


def data_of(model, name):
    """The identifier's data as "label,label=value" lines; None for an unknown name."""
    data = model.engine.read_back(name)
    return None if data is None else data.rstrip("\n")


def calls(engine, name):
    return engine.call_count(name)


# --- get_value ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, labels, expected", [
    ("p", ["I:a", "J:x"], 1.5),
    ("p", ["I:c", "J:z"], 0.0),                  # no value: the default
    ("pd", ["I:a", "J:x"], 7.5),                 # a non-zero default
    ("v", ["I:a"], 0.25),                        # a variable
    ("w", ["I:c"], 4.5),                         # type 51
    ("sd", [], 42.0),                            # a scalar: no tuple
    ("q", ["I:a", "J:y"], -5),
    ("q", ["I:c", "J:z"], 2**40),                # the whole 64-bit value
    ("qd", ["I:b"], -3),
    ("si", [], 0),
    ("s", ["I:a"], "alpha"),
    ("s", ["I:b"], "none"),                      # the string default
    ("ss", [], ""),
    ("e", ["I:a"], "y"),                         # element-valued: the range set's label
    ("e", ["I:b"], ""),                          # element 0
    ("ed", ["I:b"], "z"),                        # the element default
    ("e", [99], ""),                             # outside the index set: code 124
    ("se", [], ""),
    ("p", ["I:a", 99], 0.0),                     # code 124 by storage
    ("q", [99, "J:x"], 0),
    ("s", [99], ""),
])
def test_get_value(make_model, name, labels, expected):
    model = make_model()
    value = model.api.get_value(name, model.tuple(*labels))
    assert value == expected
    assert type(value) is type(expected)


@pytest.mark.parametrize("name, expected", [("p", 0.0), ("q", 0), ("s", ""), ("e", "")])
def test_get_value_code_124_from_the_engine_gives_the_empty_value(make_model, name, expected):
    model = make_model()
    tuple_ = model.tuple("I:a", "J:x") if name in ("p", "q") else model.tuple("I:a")
    model.engine.inject_fault("VeltoValueRetrieve", code=124, message="outside")
    value = model.api.get_value(name, tuple_)
    assert (value, type(value)) == (expected, type(expected))


@pytest.mark.parametrize("name, labels", [("p", ["I:a", "J:x"]), ("s", ["I:a"]), ("e", ["I:a"]),
                                          ("b", ["I:b"])])
def test_get_value_other_engine_codes_propagate(make_model, name, labels):
    model = make_model()
    tuple_ = model.tuple(*labels)
    model.engine.inject_fault("VeltoValueRetrieve", code=13, message="refused\nsecond line")
    with pytest.raises(VeltoException) as raised:
        model.api.get_value(name, tuple_)
    assert raised.value.args == ("Error code: 13, message: refused\nsecond line", 13)


@pytest.mark.parametrize("name, labels, error, message, code", [
    ("b", ["I:b"], ZivozIzException, "[get_value] Invalid storage type for identifier 'b'", 100),
    ("I", ["I:a"], ZivozIzException, "[get_value] Invalid storage type for identifier 'I'", 100),
    ("b", [99], VeltoException, None, 124),      # storage 3 keeps code 124
    ("p", [], ZivozIzException,
     "[get_value] Tuple of 0 elements does not match identifier 'p' with 2 indices", 100),
    ("p", ["I:a"], ZivozIzException,
     "[get_value] Tuple of 1 elements does not match identifier 'p' with 2 indices", 100),
    ("sd", ["I:a"], ZivozIzException,
     "[get_value] Tuple of 1 elements does not match identifier 'sd' with 0 indices", 100),
    ("p", [1] * 33, ZivozIzException,
     "[get_value] Tuple of 33 elements does not match identifier 'p' with 2 indices", 100),
    ("nope", [], ZivozIzException, "[get_identifier_info] Identifier not found: nope", 100),
])
def test_get_value_errors(make_model, name, labels, error, message, code):
    model = make_model()
    tuple_ = model.tuple(*labels)
    with pytest.raises(error) as raised:
        model.api.get_value(name, tuple_)
    assert raised.value.code == code
    if message is not None:
        assert str(raised.value) == message
    if "Tuple of" in (message or ""):
        assert calls(model.engine, "VeltoValueRetrieveW") == 0


@pytest.mark.parametrize("length, engine_calls", [(0, 1), (1023, 1), (1024, 2), (3000, 2)])
def test_get_value_reads_long_strings_whole(make_model, length, engine_calls):
    model = make_model()
    text = "".join(chr(0x41 + i % 26) for i in range(length))
    model.api.add_value("s", model.tuple("I:a"), text, {})
    tuple_ = model.tuple("I:a")
    before = calls(model.engine, "VeltoValueRetrieveW")
    assert model.api.get_value("s", tuple_) == text
    assert calls(model.engine, "VeltoValueRetrieveW") - before == engine_calls


def test_get_value_keeps_a_leading_byte_order_mark(make_model):
    model = make_model()
    model.api.add_value("s", model.tuple("I:a"), "\ufeffalpha", {})
    assert model.api.get_value("s", model.tuple("I:a")) == "\ufeffalpha"


# --- add_value ----------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, labels, value, stored", [
    ("p", ["I:b", "J:z"], 3.25, "b,z=3.25"),
    ("p", ["I:b", "J:z"], 3, "b,z=3"),            # an int becomes its double
    ("p", ["I:b", "J:z"], True, "b,z=1"),         # a bool is an int
    ("p", ["I:b", "J:z"], 2**40, "b,z=1099511627776"),
    ("p", ["I:b", "J:z"], 10**20, "b,z=1e+20"),
    ("w", ["I:a"], -0.5, "a=-0.5"),
    ("sd", [], 7.0, "=7"),
    ("q", ["I:b", "J:z"], 2.9, "b,z=2"),          # truncated toward zero
    ("q", ["I:b", "J:z"], -2.9, "b,z=-2"),
    ("q", ["I:b", "J:z"], 2147483647.9, "b,z=2147483647"),
    ("q", ["I:b", "J:z"], -2147483648.9, "b,z=-2147483648"),
    ("q", ["I:b", "J:z"], 7, "b,z=7"),
    ("q", ["I:b", "J:z"], True, "b,z=1"),
    ("q", ["I:b", "J:z"], 2**40, "b,z=1099511627776"),
    ("q", ["I:b", "J:z"], -2**63, "b,z=-9223372036854775808"),
    ("si", [], -4, "=-4"),
    ("s", ["I:c"], "gamma", "c=gamma"),
    ("s", ["I:c"], "", "c="),                     # differs from the default "none": stored
    ("ss", [], "x" * 3000, "=" + "x" * 3000),
    ("e", ["I:b"], "z", "b=z"),
    ("e", ["I:b"], "  z\t", "b=z"),               # the label is cleaned before the lookup
    ("e", ["I:b"], "", ""),                       # element 0: no value
    ("e", ["I:b"], "   ", ""),                    # cleaned to nothing: the empty label
    ("e", ["I:b"], " \ufeff\t", ""),
    ("e", ["I:b"], "\x01", ""),                   # controls clean to blanks: the empty label too
    ("e", ["I:b"], "\x1f", ""),
    ("e", ["I:b"], " \x02\t", ""),
    ("er", ["I:c"], "high", "c=high"),            # a read-only range set
    ("ec", ["I:a"], "2024-01-04", "a=2024-01-04"),  # a calendar label
    ("ec", ["I:a"], datetime.datetime(2024, 1, 3), "a=2024-01-03"),
    ("eh", ["I:a"], datetime.datetime(1969, 12, 31, 23), "a=1969-12-31 23:00"),
    ("eh", ["I:a"], datetime.datetime(1970, 1, 1, 2), "a=1970-01-01 02:00"),
    ("sec", [], datetime.datetime(2024, 1, 10), "=2024-01-10"),
    ("se", [], "x", "=x"),
])
def test_add_value_replaces_all_data(make_model, name, labels, value, stored):
    model = make_model()
    tuple_ = model.tuple(*labels)
    model.api.add_value(name, tuple_, value, {})
    assert data_of(model, name) == stored


def test_add_value_stores_the_empty_string(make_model):
    model = make_model()
    model.api.add_value("s", model.tuple("I:c"), "", {})
    assert model.api.get_value("s", model.tuple("I:c")) == ""
    assert model.api.get_value("s", model.tuple("I:b")) == "none"


@pytest.mark.parametrize("update, kept", [
    (True, True), (1, True), (2.5, True), (False, False), (None, False), (0, False)])
def test_add_value_update(make_model, update, kept):
    model = make_model()
    model.api.add_value("p", model.tuple("I:c", "J:z"), 9.0, {"update": update})
    expected = "a,x=1.5\nb,y=2.5\nc,z=9" if kept else "c,z=9"
    assert data_of(model, "p") == expected
    assert calls(model.engine, "VeltoIdentifierEmpty") == (0 if kept else 1)


def test_add_value_update_overwrites_the_given_tuple_only(make_model):
    model = make_model()
    model.api.add_value("e", model.tuple("I:a"), "x", {"update": True})
    model.api.add_value("e", model.tuple("I:b"), "z", {"update": True})
    assert data_of(model, "e") == "a=x\nb=z"


BAD_VALUE = object()
CAST_ERROR = "Unable to cast Python instance of type"
SURROGATE_AT_1 = "'utf-8' codec can't encode character '\\udfff' in position 1: surrogates not allowed"

BAD_ADD_VALUE = [
    # name, labels, value, options, error, message (None: only the type), code
    ("q", ["I:a", "J:x"], 2147483648.0, {}, ZivozIzException,
     "[add_value] Value 2147483648 cannot be stored in integer identifier 'q'", 100),
    ("q", ["I:a", "J:x"], -2147483649.0, {}, ZivozIzException,
     "[add_value] Value -2147483649 cannot be stored in integer identifier 'q'", 100),
    ("q", ["I:a", "J:x"], 1e300, {}, ZivozIzException,
     "[add_value] Value 1e+300 cannot be stored in integer identifier 'q'", 100),
    ("q", ["I:a", "J:x"], math.nan, {}, ZivozIzException,
     "[add_value] Value nan cannot be stored in integer identifier 'q'", 100),
    ("q", ["I:a", "J:x"], math.inf, {}, ZivozIzException,
     "[add_value] Value inf cannot be stored in integer identifier 'q'", 100),
    ("si", [], -math.inf, {}, ZivozIzException,
     "[add_value] Value -inf cannot be stored in integer identifier 'si'", 100),
    ("q", ["I:a", "J:x"], 2**63, {}, ZivozIzException,
     "[add_value] Value 9223372036854775808 cannot be stored in integer identifier 'q'", 100),
    ("e", ["I:a"], "  a\t", {}, ZivozIzException, "[add_value] Element 'a' not found in set J", 100),
    ("e", ["I:a"], "zz", {}, ZivozIzException, "[add_value] Element 'zz' not found in set J", 100),
    ("er", ["I:a"], "middle", {}, ZivozIzException, "[add_value] Element 'middle' not found in set R", 100),
    ("ec", ["I:a"], datetime.datetime(2025, 1, 3), {}, ZivozIzException,
     "[add_value] Date '2025-01-03 00:00:00' not found in set Cal", 100),
    ("ec", ["I:a"], datetime.datetime(2024, 1, 3, 12, 30, 5), {}, ZivozIzException,
     "[add_value] Date '2024-01-03 12:30:05' not found in set Cal", 100),
    ("eh", ["I:a"], datetime.datetime(1970, 1, 1, 3), {}, ZivozIzException,
     "[add_value] Date '1970-01-01 03:00:00' not found in set Hours", 100),
    ("ec", ["I:a"], datetime.datetime(5, 1, 1), {}, ZivozIzException,
     "[add_value] Date '0005-01-01 00:00:00' not found in set Cal", 100),
    ("ec", ["I:a"], None, {}, AttributeError, None, None),
    ("ec", ["I:a"], datetime.date(2024, 1, 3), {}, AttributeError, None, None),
    ("p", [], 1.0, {}, ZivozIzException,
     "[add_value] Tuple of 0 elements does not match identifier 'p' with 2 indices", 100),
    ("sd", ["I:a"], 1.0, {}, ZivozIzException,
     "[add_value] Tuple of 1 elements does not match identifier 'sd' with 0 indices", 100),
    ("e", ["I:a", "J:x"], "x", {}, ZivozIzException,
     "[add_value] Tuple of 2 elements does not match identifier 'e' with 1 indices", 100),
    ("b", ["I:a"], 1, {}, ZivozIzException, "[add_value] Invalid type assigned to identifier 'b'", 100),
    ("I", ["I:a"], 1, {}, ZivozIzException, "[add_value] Invalid type assigned to identifier 'I'", 100),
    ("nope", [], 1.0, {}, ZivozIzException, "[get_identifier_info] Identifier not found: nope", 100),
    # A value kind that the storage does not take: the standard bad-variant-access error.
    ("p", ["I:a", "J:x"], "1.5", {}, RuntimeError, None, None),
    ("p", ["I:a", "J:x"], None, {}, RuntimeError, None, None),
    ("q", ["I:a", "J:x"], "5", {}, RuntimeError, None, None),
    ("q", ["I:a", "J:x"], BAD_VALUE, {}, RuntimeError, None, None),
    ("s", ["I:a"], 5.0, {}, RuntimeError, None, None),
    ("s", ["I:a"], None, {}, RuntimeError, None, None),
    ("e", ["I:a"], None, {}, RuntimeError, None, None),
    ("e", ["I:a"], 2, {}, RuntimeError, None, None),
    ("s", ["I:a"], 5, {}, RuntimeError, None, None),
    # A str holding a lone surrogate where a text is taken: the interpreter's error for its UTF-8,
    # as add_values gives; for a number it is a str like any other.
    ("s", ["I:a"], "a\udfffb", {}, UnicodeEncodeError, SURROGATE_AT_1, None),
    ("ss", [], "\ud800", {"update": True}, UnicodeEncodeError,
     "'utf-8' codec can't encode character '\\ud800' in position 0: surrogates not allowed", None),
    ("e", ["I:a"], "y\udfff", {}, UnicodeEncodeError, SURROGATE_AT_1, None),
    ("ec", ["I:a"], "2\udfff", {"update": True}, UnicodeEncodeError, SURROGATE_AT_1, None),
    ("p", ["I:a", "J:x"], "1\udfff", {}, RuntimeError, None, None),
    # An int too large for a float has no double.
    ("p", ["I:a", "J:x"], 10**400, {}, OverflowError, None, None),
    # "update" without a truth value: the binding layer's cast error.
    ("p", ["I:a", "J:x"], 1.0, {"update": "yes"}, RuntimeError, CAST_ERROR, None),
    ("p", ["I:a", "J:x"], 1.0, {"update": [1]}, RuntimeError, CAST_ERROR, None),
]


@pytest.mark.parametrize("name, labels, value, options, error, message, code", BAD_ADD_VALUE)
def test_add_value_refuses_before_anything_is_emptied(make_model, name, labels, value, options, error,
                                                        message, code):
    model = make_model()
    tuple_ = model.tuple(*labels)
    before = data_of(model, name)
    with pytest.raises(error) as raised:
        model.api.add_value(name, tuple_, value, options)
    if message is not None and error is RuntimeError:
        assert str(raised.value).startswith(message)
    elif message is not None:
        assert str(raised.value) == message
    if code is not None:
        assert raised.value.code == code
    assert data_of(model, name) == before
    assert calls(model.engine, "VeltoIdentifierEmpty") == 0
    assert calls(model.engine, "VeltoValueAssignW") == 0


def test_add_value_update_that_drops_itself_from_the_options(make_model):
    """Its truth value deletes it from the dictionary and fails: the cast error still names its type
    (under PYTHONMALLOC=debug a value not held by the call crashes here)."""
    options = {}

    class DropsItself:
        def __bool__(self):
            del options["update"]
            raise ValueError("no truth value")

    options["update"] = DropsItself()
    model = make_model()
    tuple_ = model.tuple("I:c", "J:z")
    with pytest.raises(RuntimeError, match=rf"^{CAST_ERROR} <class '.*DropsItself'>"):
        model.api.add_value("p", tuple_, 9.0, options)
    assert data_of(model, "p") == "a,x=1.5\nb,y=2.5"
    assert calls(model.engine, "VeltoIdentifierEmpty") == 0


@pytest.mark.parametrize("entry_point, emptied", [
    ("VeltoIdentifierEmpty", False), ("VeltoValueAssign", True)])
def test_add_value_engine_failures_raise_the_engine_error(make_model, entry_point, emptied):
    model = make_model()
    tuple_ = model.tuple("I:c", "J:z")
    model.engine.inject_fault(entry_point, code=15, message="read-only")
    with pytest.raises(VeltoException) as raised:
        model.api.add_value("p", tuple_, 9.0, {})
    assert raised.value.args == ("Error code: 15, message: read-only", 15)
    # A failure after the emptying leaves the identifier emptied, as documented.
    assert data_of(model, "p") == ("" if emptied else "a,x=1.5\nb,y=2.5")


# --- calendars ----------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, date", [
    ("ec", datetime.datetime(2024, 1, 1)),
    ("ec", datetime.datetime(2024, 1, 10)),
    ("eh", datetime.datetime(1969, 12, 31, 22)),
    ("eh", datetime.datetime(1969, 12, 31, 23)),
    ("eh", datetime.datetime(1970, 1, 1, 0)),
    ("eh", datetime.datetime(1970, 1, 1, 2)),
])
def test_calendar_values_round_trip_as_datetime(make_model, name, date):
    model = make_model()
    model.api.add_value(name, model.tuple("I:b"), date, {})
    value = model.api.get_value(name, model.tuple("I:b"))
    assert (value, type(value)) == (date, datetime.datetime)
    assert model.api.get_value(name, model.tuple("I:a")) == ""


def test_get_value_of_a_calendar_value_at_the_given_tuple(make_model):
    model = make_model()
    model.api.add_value("ec", model.tuple("I:a"), datetime.datetime(2024, 1, 3), {})
    model.api.add_value("ec", model.tuple("I:c"), "2024-01-07", {"update": True})
    assert model.api.get_value("ec", model.tuple("I:c")) == datetime.datetime(2024, 1, 7)
    assert model.api.get_value("ec", model.tuple("I:a")) == datetime.datetime(2024, 1, 3)
    assert model.api.get_value("ec", model.tuple("I:b")) == ""


def test_get_value_of_a_date_the_calendar_cannot_give_is_empty(make_model):
    model = make_model()
    model.api.add_value("ec", model.tuple("I:a"), datetime.datetime(2024, 1, 3), {})
    tuple_ = model.tuple("I:a")
    model.engine.inject_fault("VeltoSetElementToDate", code=40, message="no date")
    assert model.api.get_value("ec", tuple_) == ""


# --- set contents -------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, labels", [
    ("I", ["a", "b", "c"]),
    ("ISub", ["c", "a"]),                        # ordinal order, not element-number order
    ("i", ["a", "b", "c"]),                      # an index lists its set
    ("R", ["low", "high"]),
    ("Exposed", []),
    ("Cal", [f"2024-01-{day:02}" for day in range(1, 11)]),
])
def test_get_set_values(make_model, name, labels):
    model = make_model()
    assert model.api.get_set_values(name) == labels


def test_get_set_values_checks_the_name_lookup(make_model):
    model = make_model()
    model.api.get_identifier_info("I", True)
    model.engine.inject_fault("VeltoSetOrdinalToName", skip=1, code=13, message="bad ordinal")
    with pytest.raises(VeltoException) as raised:
        model.api.get_set_values("I")
    assert raised.value.args == ("Error code: 13, message: bad ordinal", 13)


def test_get_set_values_of_no_set_raises_the_engine_error(make_model):
    model = make_model()
    with pytest.raises(VeltoException):
        model.api.get_set_values("p")


@pytest.mark.parametrize("labels, listed", [
    (["u", "w", "v"], ["u", "w", "v"]),
    (["v", "u"], ["v", "u"]),
    ([" w "], [" w "]),                          # passed as given, without cleaning
    (["\ufeffw"], ["\ufeffw"]),                  # a leading U+FEFF is part of the name
    (["é€" + "x" * 250], ["é€" + "x" * 250]),
    ([], []),
])
def test_add_set_values_replaces_the_elements(make_model, labels, listed):
    model = make_model()
    elements = model.api.add_set_values("K", labels)
    assert isinstance(elements, int_vector)
    assert list(elements) == [model.element("K", label) for label in labels]
    assert model.api.get_set_values("K") == listed


def test_add_set_values_adds_to_the_sets_above(make_model):
    model = make_model()
    model.api.add_set_values("ISub", ["b", "d"])
    assert model.api.get_set_values("ISub") == ["b", "d"]
    assert model.api.get_set_values("I") == ["a", "b", "c", "d"]


@pytest.mark.parametrize("refused, kept", [(1, "u"), (2, "u\nw"), (0, "")])
def test_add_set_values_keeps_what_was_added_before_an_engine_refusal(make_model, refused, kept):
    model = make_model()
    model.api.get_identifier_info("K", True)
    model.engine.inject_fault("VeltoSetAddElementRecursive", skip=refused, code=16, message="refused")
    with pytest.raises(VeltoException) as raised:
        model.api.add_set_values("K", ["u", "w", "v"])
    assert raised.value.args == ("Error code: 16, message: refused", 16)
    assert data_of(model, "K") == kept


# The engine counts a label's length in wide units: UTF-16 units where wchar_t has 2 bytes.
WIDE_UNIT_BYTES = ctypes.sizeof(ctypes.c_wchar)


def wide_units(label: str) -> int:
    return len(label) if WIDE_UNIT_BYTES == 4 else len(label.encode("utf-16-le")) // 2


@pytest.mark.parametrize("labels, message", [
    (["x", ""], "Label at position 2 is empty"),
    ([""], "Label at position 1 is empty"),
    (["x", "y", "z" * 256], "Label at position 3 is longer than 255 characters"),
    (["z" * 300, ""], "Label at position 1 is longer than 255 characters"),
    (["\U0001F600" * 256], "Label at position 1 is longer than 255 characters"),
    (["", "a\x00"], "Label at position 2 holds an embedded null character"),  # NULs first, as before
])
def test_add_set_values_refuses_a_label_the_engine_cannot_take_before_the_set_is_emptied(make_model, labels,
                                                                                         message):
    model = make_model()
    model.api.get_identifier_info("J", True)
    before = [data_of(model, name) for name in ("J", "p", "e")]
    with pytest.raises(ZivozIzException) as raised:
        model.api.add_set_values("J", labels)
    assert raised.value.args == ("[add_set_values] " + message, 100)
    assert [data_of(model, name) for name in ("J", "p", "e")] == before
    assert model.api.get_set_values("J") == ["x", "y", "z"]
    assert calls(model.engine, "VeltoIdentifierEmpty") == 0
    assert calls(model.engine, "VeltoSetAddElementRecursiveW") == 0


@pytest.mark.parametrize("label", ["x" * 255, "\U0001F600" * 255, "é" * 254 + "\U0001F600", "\U0001F600" * 128])
def test_add_set_values_takes_labels_up_to_255_wide_units(make_model, label):
    model = make_model()
    if wide_units(label) > 255:
        with pytest.raises(ZivozIzException, match="is longer than 255 characters"):
            model.api.add_set_values("K", [label])
        assert model.api.get_set_values("K") == ["u", "v"]
        return
    assert list(model.api.add_set_values("K", [label])) == [model.element("K", label)]
    assert model.api.get_set_values("K") == [label]


def test_add_set_values_of_a_read_only_set_raises(make_model):
    model = make_model()
    with pytest.raises(VeltoException) as raised:
        model.api.add_set_values("R", ["low"])
    assert raised.value.code == 15
    assert model.api.get_set_values("R") == ["low", "high"]


# --- handles ------------------------------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda m: m.api.get_value("e", m.tuple("I:a")),
    lambda m: m.api.get_value("ec", m.tuple("I:a")),
    lambda m: m.api.add_value("e", m.tuple("I:a"), "z", {}),
    lambda m: m.api.add_value("ec", m.tuple("I:a"), datetime.datetime(2024, 1, 2), {}),
    lambda m: m.api.add_value("q", m.tuple("I:a", "J:x"), 4.0, {}),
    lambda m: m.api.get_set_values("I"),
    lambda m: m.api.add_set_values("K", ["u"]),
], ids=["get element", "get date", "add element", "add date", "add integer", "get set", "add set"])
@pytest.mark.parametrize("fails", [False, True])
def test_live_handles_are_back_after_every_method(make_model, call, fails):
    model = make_model()
    model.api.add_value("ec", model.tuple("I:a"), datetime.datetime(2024, 1, 2), {"update": True})
    call(model)  # the identifier's own data handle is made on first use and kept by the object
    before = model.engine.live_handles()
    if fails:
        model.engine.inject_fault("VeltoIdentifierEmpty", code=7, message="refused")
        model.engine.inject_fault("VeltoValueRetrieve", code=7, message="refused")
        model.engine.inject_fault("VeltoSetOrdinalToName", code=7, message="refused")
        try:
            call(model)
        except VeltoException:
            pass
    else:
        call(model)
    assert model.engine.live_handles() == before


def test_an_engine_message_with_an_invalid_byte_keeps_its_exception_and_code(make_model):
    model = make_model()
    tuple_ = model.tuple("I:a", "J:x")
    assert model.engine.lib.StandInInjectFault(b"VeltoValueRetrieve", 0, 1, 0, 7, b"bad \xff byte") == 1
    with pytest.raises(VeltoException) as raised:
        model.api.get_value("p", tuple_)
    assert type(raised.value) is VeltoException
    assert raised.value.code == 7
    assert str(raised.value).startswith("Error code: 7, message: bad ")
    assert str(raised.value).endswith(" byte")


@pytest.mark.parametrize("name", ["e", "ed", "ec", "er", "se", "sec"])
def test_get_value_of_an_element_creates_and_writes_nothing(make_model, name):
    model = make_model()
    model.api.add_value("ec", model.tuple("I:a"), datetime.datetime(2024, 1, 5), {})
    tuple_ = model.tuple("I:a") if name in ("e", "ed", "ec", "er") else int_vector()
    before = {entry: calls(model.engine, entry) for entry in (
        "VeltoSetElementNumberW", "VeltoSetAddElementRecursiveMulti", "VeltoValueAssignW",
        "VeltoValueAssignMultiW", "VeltoIdentifierEmpty")}
    model.api.get_value(name, tuple_)
    assert {entry: calls(model.engine, entry) for entry in before} == before


# --- elements checked before the identifier is emptied ------------------------------------------------

# {0}: the tuple's first element number.
OUTSIDE_SETS = [
    # name, labels, value, options, message
    ("p", [9, "J:x"], 1.0, {},
     "[add_value] Element 9 at position 1 of the tuple for identifier 'p' not found in set I"),
    ("p", ["I:a", 0], 1.0, {},
     "[add_value] Element 0 at position 2 of the tuple for identifier 'p' not found in set J"),
    ("p", ["I:a", -1], 1.0, {"update": True},
     "[add_value] Element -1 at position 2 of the tuple for identifier 'p' not found in set J"),
    ("q", [0, 0], 5, {},
     "[add_value] Element 0 at position 1 of the tuple for identifier 'q' not found in set I"),
    ("pn", ["I:b"], 1.0, {},                      # in the root set, not in the subset
     "[add_value] Element {0} at position 1 of the tuple for identifier 'pn' not found in set ISub"),
    ("s", [2**31 - 1], "x", {},
     "[add_value] Element 2147483647 at position 1 of the tuple for identifier 's' not found in set I"),
    ("c", [999], 1.0, {},
     "[add_value] Element 999 at position 1 of the tuple for identifier 'c' not found in set Cal"),
    ("e", [-5], "z", {},
     "[add_value] Element -5 at position 1 of the tuple for identifier 'e' not found in set I"),
    # A float for an element-valued identifier is a truncated element number of its range set.
    ("e", ["I:a"], 999.0, {},
     "[add_value] Element 999 of value 999 for identifier 'e' not found in set J"),
    ("e", ["I:a"], 999.9, {"update": True},
     "[add_value] Element 999 of value 999.9 for identifier 'e' not found in set J"),
    ("e", ["I:a"], -1.5, {},
     "[add_value] Element -1 of value -1.5 for identifier 'e' not found in set J"),
    ("er", ["I:a"], 999.0, {},
     "[add_value] Element 999 of value 999 for identifier 'er' not found in set R"),
    ("ec", ["I:a"], 999.0, {},
     "[add_value] Element 999 of value 999 for identifier 'ec' not found in set Cal"),
    ("se", [], 2147483647.0, {},
     "[add_value] Element 2147483647 of value 2147483647 for identifier 'se' not found in set J"),
]


@pytest.mark.parametrize("name, labels, value, options, message", OUTSIDE_SETS)
def test_add_value_refuses_elements_outside_their_sets(make_model, name, labels, value, options, message):
    model = make_model()
    tuple_ = model.tuple(*labels)
    before = data_of(model, name)
    with pytest.raises(ZivozIzException) as raised:
        model.api.add_value(name, tuple_, value, options)
    assert (str(raised.value), raised.value.code) == (message.format(*tuple_), 100)
    assert data_of(model, name) == before
    assert calls(model.engine, "VeltoIdentifierEmpty") == 0
    assert calls(model.engine, "VeltoValueAssignW") == 0


@pytest.mark.parametrize("name, label, offset, stored", [
    ("e", "J:z", 0.0, "b=z"),
    ("e", "J:x", 0.9, "b=x"),                     # truncated toward zero
    ("er", "R:high", 0.5, "b=high"),
    ("ec", "Cal:2024-01-05", 0.25, "b=2024-01-05"),
    ("e", None, 0.0, ""),                         # 0.0 is no element
    ("e", None, -0.5, ""),
])
def test_add_value_takes_a_float_as_an_element_number(make_model, name, label, offset, stored):
    model = make_model()
    element = model.element(*label.split(":")) if label else 0
    model.api.add_value(name, model.tuple("I:b"), element + offset, {})
    assert data_of(model, name) == stored


# --- time zones ---------------------------------------------------------------------------------------

UTC = datetime.timezone.utc


def zone(hours: float) -> datetime.timezone:
    return datetime.timezone(datetime.timedelta(hours=hours))


class NoOffset(datetime.tzinfo):
    """A zone that gives no offset: its datetimes count as naive."""

    def utcoffset(self, dt):
        return None


# A daily and an hourly calendar around the end of February 2024.
ZONE_ROOTS = ROOTS + [
    {"name": "Days", "kind": "calendar", "begin": "2024-02-28", "end": "2024-03-02", "unit": "day",
     "format": "%Y-%m-%d"},
    {"name": "Clock", "kind": "calendar", "begin": "2024-02-29 00:00", "end": "2024-03-01 23:00", "unit": "hour",
     "format": "%Y-%m-%d %H:00"},
    {"name": "eday", "kind": "element_parameter", "index": ["i"], "range": "Days"},
    {"name": "ehour", "kind": "element_parameter", "index": ["i"], "range": "Clock"},
]


@pytest.fixture
def make_zone_model(engine, open_walked):
    """Made inside each test, as make_model."""
    return lambda: Model(open_walked(ZONE_ROOTS), engine)


@pytest.mark.parametrize("name, date, stored", [
    ("eday", datetime.datetime(2024, 3, 1, 5, tzinfo=zone(5)), "a=2024-03-01"),
    ("eday", datetime.datetime(2024, 2, 29, 19, tzinfo=zone(-5)), "a=2024-03-01"),
    ("eday", datetime.datetime(2024, 3, 1, tzinfo=UTC), "a=2024-03-01"),
    ("eday", datetime.datetime(2024, 3, 1, 5, 30, tzinfo=zone(5.5)), "a=2024-03-01"),
    ("eday", datetime.datetime(2024, 3, 1), "a=2024-03-01"),                 # naive: UTC
    ("eday", datetime.datetime(2024, 3, 1, tzinfo=NoOffset()), "a=2024-03-01"),
    ("ehour", datetime.datetime(2024, 3, 1, tzinfo=zone(5)), "a=2024-02-29 19:00"),
    ("ehour", datetime.datetime(2024, 2, 29, 22, tzinfo=zone(-3)), "a=2024-03-01 01:00"),
    ("ehour", datetime.datetime(2024, 3, 1, 12, tzinfo=zone(12)), "a=2024-03-01 00:00"),
    ("ehour", datetime.datetime(2024, 3, 1, 1, 15, tzinfo=zone(0.25)), "a=2024-03-01 01:00"),
    ("ehour", datetime.datetime(2024, 3, 1, 7), "a=2024-03-01 07:00"),
])
def test_add_value_takes_an_aware_datetime_as_its_utc_instant(make_zone_model, name, date, stored):
    zone_model = make_zone_model()
    zone_model.api.add_value(name, zone_model.tuple("I:a"), date, {})
    assert data_of(zone_model, name) == stored


@pytest.mark.parametrize("name, date, message", [
    # 00:00 at +05:00 is 19:00 UTC of the day before, no day of a daily calendar.
    ("eday", datetime.datetime(2024, 3, 1, tzinfo=zone(5)),
     "[add_value] Date '2024-02-29 19:00:00' not found in set Days"),
    ("ehour", datetime.datetime(2024, 2, 29, 3, tzinfo=zone(5)),
     "[add_value] Date '2024-02-28 22:00:00' not found in set Clock"),
])
def test_add_value_refuses_an_aware_datetime_by_its_utc_instant(make_zone_model, name, date, message):
    zone_model = make_zone_model()
    tuple_ = zone_model.tuple("I:a")
    with pytest.raises(ZivozIzException) as raised:
        zone_model.api.add_value(name, tuple_, date, {})
    assert (str(raised.value), raised.value.code) == (message, 100)
    assert data_of(zone_model, name) == ""
    assert calls(zone_model.engine, "VeltoIdentifierEmpty") == 0
