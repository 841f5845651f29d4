"""Python code that add_value and add_values run while they take a value apart (its __float__,
__index__ or __int__, a tzinfo, the truth value of an option): what it raises passes on as it is
before anything is emptied, and a map it clears or walks again never leaves the write going to a
deleted handle."""
import ctypes
import datetime
import fractions

import pyarrow  # noqa: F401  (the module finds Arrow's libraries through it)
import pytest

from conftest import SAMPLE_PROJECT
from rezezez_ado import ZivozIzException, int_vector

COUNTED = ["VeltoIdentifierEmpty", "VeltoValueAssign", "VeltoValueAssignMulti"]


class Custom(Exception):
    pass


class Raising:
    """A number whose conversion raises on its first call only (as a Ctrl-C arriving once does) or
    on every call; a later call gives 2."""

    def __init__(self, error, every_call):
        self.error, self.every_call, self.calls = error, every_call, 0

    def _convert(self, result):
        self.calls += 1
        if self.every_call or self.calls == 1:
            raise self.error
        return result

    def __repr__(self):
        return type(self).__name__


class RaisingFloat(Raising):
    def __float__(self):
        return self._convert(2.0)


class RaisingIndex(Raising):
    def __index__(self):
        return self._convert(2)


class RaisingInt(Raising):
    def __int__(self):
        return self._convert(2)


class IntRaisingFloat(Raising, int):
    """An int 3 whose own __float__ raises: float() of it runs that, not the int's conversion."""

    def __new__(cls, error, every_call):
        return super().__new__(cls, 3)

    def __float__(self):
        return self._convert(2.0)


@pytest.fixture
def sample(engine, open_walked):
    """A walked sample project, with the element numbers of its labels."""
    lookup = engine.lib.VeltoSetNameToElementW
    lookup.argtypes = [ctypes.c_int, ctypes.c_wchar_p, ctypes.POINTER(ctypes.c_int)]

    def make():
        api = open_walked(SAMPLE_PROJECT)

        def tuple_of(*labels):
            elements = []
            for set_name, label in zip(["I", "J"], labels):
                element = ctypes.c_int(0)
                assert lookup(api.get_identifier_info(set_name, True).data_handle, label, ctypes.byref(element)) == 1
                elements.append(element.value)
            return int_vector(elements)

        return api, tuple_of

    return make


def untouched(engine, name):
    return engine.read_back(name), {entry: engine.call_count(entry) for entry in COUNTED}


# (call, identifier, number class)
RAISING_CASES = [
    pytest.param(lambda api, t, x: api.add_values("v", {"a": 1.0, "b": x}, {}), "v", RaisingFloat,
                 id="add_values-double-__float__"),
    pytest.param(lambda api, t, x: api.add_values("v", {"b": x}, {"update": True}), "v", RaisingIndex,
                 id="add_values-double-__index__-update"),
    pytest.param(lambda api, t, x: api.add_values("v", {"b": x}, {}), "v", IntRaisingFloat,
                 id="add_values-double-int-subclass-__float__"),
    pytest.param(lambda api, t, x: api.add_values("w", {"b": x, "c": 1}, {}), "w", RaisingIndex,
                 id="add_values-integer-__index__"),
    pytest.param(lambda api, t, x: api.add_values("w", {"b": x}, {}), "w", RaisingInt,
                 id="add_values-integer-__int__"),
    pytest.param(lambda api, t, x: api.add_value("v", t("b"), x, {}), "v", RaisingIndex,
                 id="add_value-double-__index__"),
    pytest.param(lambda api, t, x: api.add_value("q", t("b", "y"), x, {"update": True}), "q", RaisingIndex,
                 id="add_value-integer-__index__-update"),
]


@pytest.mark.parametrize("error, every_call", [
    pytest.param(KeyboardInterrupt, False, id="KeyboardInterrupt-once"),
    pytest.param(Custom, True, id="custom-exception"),
])
@pytest.mark.parametrize("call, name, number", RAISING_CASES)
def test_what_a_value_conversion_raises_passes_on_before_anything_changes(engine, sample, call, name, number,
                                                                           error, every_call):
    api, tuple_of = sample()
    tuple_ = tuple_of("b", "y") if name == "q" else None
    value = number(error("from the conversion"), every_call)
    before = untouched(engine, name)
    with pytest.raises(error) as raised:
        call(api, lambda *labels: tuple_ if tuple_ is not None else tuple_of(*labels), value)
    assert type(raised.value) is error and raised.value.args == ("from the conversion",)
    assert value.calls == 1
    del raised
    assert untouched(engine, name) == before


@pytest.mark.parametrize("name, value, expected", [
    pytest.param("v", fractions.Fraction(1, 4), "a=0.25\nb=0.25\n", id="Fraction-for-double"),
    pytest.param("v", RaisingIndex(None, False), None, id="index-object-for-double"),
    pytest.param("v", IntRaisingFloat(None, False), None, id="int-subclass-for-double-by-its-__float__"),
    pytest.param("v", True, "a=0.25\nb=1\n", id="bool-for-double"),
    pytest.param("w", fractions.Fraction(7, 2), "b=3\n", id="Fraction-for-integer-truncated"),
    pytest.param("w", True, "b=1\n", id="bool-for-integer"),
])
def test_numbers_with_their_own_conversion_still_convert(engine, sample, name, value, expected):
    api, _ = sample()
    if isinstance(value, Raising):
        value.calls = 1  # already past its one failure: gives 2
        expected = "a=0.25\nb=2\n"
    api.add_values(name, {"b": value}, {"update": name == "v"})
    assert engine.read_back(name) == expected


def test_the_binding_layers_refusals_keep_their_message(sample):
    api, _ = sample()
    with pytest.raises(RuntimeError, match=r"^\[copyDictToDataFrame\] Value 'x' on row 0 cannot be converted to "
                                           r"float for identifier 'v'$"):
        api.add_values("v", {"b": "x"}, {})
    with pytest.raises(RuntimeError, match=r"^\[copyDictToDataFrame\] Value 'x' on row 0 cannot be converted "
                                           r"to a 32-bit int for identifier 'w'$"):
        api.add_values("w", {"b": "x"}, {})
    with pytest.raises(RuntimeError, match=r"^\[copyDictToDataFrame\] Value 10{400} on row 0 cannot be converted "
                                           r"to float for identifier 'v'$"):
        api.add_values("v", {"b": 10**400}, {})


# Python code inside add_value that changes the identifier map: the handle is taken after it.

class Callback:
    """Runs `action` when asked for its integer (beyond 32 bits) or its truth value (false)."""

    def __init__(self, action):
        self.action = action

    def __index__(self):
        self.action()
        return 2**40

    def __bool__(self):
        self.action()
        return False


class CallbackZone(datetime.tzinfo):
    def __init__(self, action):
        self.action = action

    def utcoffset(self, when):
        self.action()
        return datetime.timedelta(hours=1)


def in_value(api, tuple_of, action):
    api.add_value("p", tuple_of("a", "x"), Callback(action), {})


def in_update_option(api, tuple_of, action):
    api.add_value("p", tuple_of("a", "x"), 2.0, {"update": Callback(action)})


@pytest.mark.parametrize("where", [in_value, in_update_option])
def test_a_walk_inside_add_value_writes_through_the_new_handle(engine, sample, where):
    api, tuple_of = sample()
    where(api, tuple_of, lambda: api.walk_model(0, "Exposed"))
    written = 2**40 if where is in_value else 2
    assert engine.read_back("p") == f"a,x={written}\n"
    assert api.get_value("p", tuple_of("a", "x")) == float(written)


def in_time_zone(api, tuple_of, action):
    api.add_value("ec", tuple_of("a"), datetime.datetime(2024, 1, 3, 1, tzinfo=CallbackZone(action)), {})


@pytest.mark.parametrize("where, name", [
    pytest.param(in_value, "p", id="value"),
    pytest.param(in_update_option, "p", id="update-option"),
    pytest.param(in_time_zone, "ec", id="tzinfo"),
])
def test_a_map_cleared_inside_add_value_refuses_the_write(engine, sample, where, name):
    api, tuple_of = sample()
    tuple_of("a")  # the set handles, before the map goes
    before = untouched(engine, name)
    with pytest.raises(ZivozIzException) as raised:
        where(api, tuple_of, api.clear_identifier_info_map)
    assert raised.value.args == (f"[get_identifier_info] Identifier not found: {name}", 100)
    del raised
    assert untouched(engine, name) == before


def test_a_map_cleared_inside_add_values_refuses_the_write(engine, sample):
    api, _ = sample()
    before = untouched(engine, "v")
    with pytest.raises(ZivozIzException) as raised:
        api.add_values("v", {"b": Callback(api.clear_identifier_info_map)}, {})
    # The first name the write looks up is the index's.
    assert raised.value.args == ("[get_identifier_info] Identifier not found: i", 100)
    del raised
    assert untouched(engine, "v") == before


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("name, labels, value", [
    pytest.param("v", ("b",), 2, id="double"),
    pytest.param("q", ("b", "y"), 2, id="integer"),
    pytest.param("q", ("b", "y"), 2**40, id="integer-beyond-32-bits"),
    pytest.param("ec", ("b",), 2, id="calendar-range"),
    pytest.param("e", ("b",), 2, id="element-range"),
])
def test_add_value_takes_an_object_with_an_integer_index_as_that_int(engine, sample, name, labels, value):
    api, tuple_of = sample()

    def outcome(number):
        try:
            api.add_value(name, tuple_of(*labels), number, {})
        except Exception as error:  # the int's own refusal, whatever it is
            return type(error), str(error)
        return engine.read_back(name)

    assert outcome(Index(value)) == outcome(value)


def model_with_x(storage: str) -> list:
    x = {"name": "x", "kind": "string_parameter"} if storage == "string" else {"name": "x", "kind": "parameter"}
    return [{"name": "Model", "kind": "container", "children": [
        {"name": "Exposed", "kind": "set", "elements": ["x"]}, x]}]


def test_an_identifier_whose_storage_changed_inside_add_value_is_not_written(engine, open_model, tmp_path):
    # The callback opens another project, where x holds texts, and walks it: the converted float
    # must not go to the text identifier.
    from conftest import write_project
    api = open_model(model_with_x("double"))
    api.walk_model(0, "Exposed")
    other = write_project(tmp_path, model_with_x("string"), "other.json")

    def reopen():
        engine.open_project(other)
        api.walk_model(0, "Exposed")

    with pytest.raises(ZivozIzException) as raised:
        api.add_value("x", int_vector([]), Callback(reopen), {})
    assert raised.value.args == ("[add_value] Identifier 'x' changed while its value was converted", 100)
    del raised
    assert engine.read_back("x") == ""
