
import pytest

from conftest import node_of
from rezezez_ado import VeltoException, ZivozIzException

TEXT = 1
COMMENT = 2
UNIT = 6
UNKNOWN_ATTRIBUTE = 99

PROJECT = [{
    "name": "Model", "kind": "container",
    "children": [
        {"name": "Exposed", "kind": "set", "elements": []},
        {"name": "I", "kind": "set", "elements": ["a", "b", "c"],
         "children": [{"name": "i", "kind": "index"}]},
        {"name": "J", "kind": "set", "elements": ["x", "y"], "children": [{"name": "j", "kind": "index"}]},
        {"name": "p", "kind": "parameter", "index": ["i", "j"], "attributes": {"1": "price", "6": "EUR"},
         "data": [[["a", "x"], 1.5], [["b", "y"], 2.5], [["c", "x"], 3.5]]},
        {"name": "q", "kind": "parameter", "index": ["i"], "data": [[["a"], 1]]},
        {"name": "scalar", "kind": "parameter", "data": [[[], 4]]},
        {"name": "fill", "kind": "procedure", "arguments": [{"name": "v", "storage": "double"}],
         "body": [{"op": "assign", "target": "q", "tuple": ["b"], "argument": "v"}]},
    ],
}]


def walked(open_model):
    """An API object over the project with its names recorded. Made inside each test, so that it
    is gone before the handle balance is checked."""
    api = open_model(PROJECT)
    api.walk_model(0, "Exposed")
    return api


def long_text(length: int) -> str:
    # BMP text, so that one character is one unit on both sides.
    return ("grüße€" * length)[:length]


@pytest.mark.parametrize("attribute, value", [
    (TEXT, "v"),
    (COMMENT, "grüße € ✓"),
    (UNIT, ""),
    (TEXT, "a\tb\nc"),
])
def test_added_attribute_reads_back_and_leaves_the_others(engine, open_model, attribute, value):
    api = walked(open_model)
    node = node_of(api, "p")
    before = {other: api.get_attribute(node, other) for other in (TEXT, COMMENT, UNIT) if other != attribute}
    engine.log_clear()
    api.add_attribute(node, value, attribute)
    # The arguments reach the engine as (node, attribute, value).
    assert engine.log_lines("VeltoMeSetAttribute") == [
        f"VeltoMeSetAttribute node={node} attribute={attribute}"]
    assert api.get_attribute(node, attribute) == value
    assert {other: api.get_attribute(node, other) for other in before} == before


def test_attribute_from_the_project_reads_as_given(engine, open_model):
    api = walked(open_model)
    node = node_of(api, "p")
    assert (api.get_attribute(node, TEXT), api.get_attribute(node, UNIT)) == ("price", "EUR")
    assert api.get_attribute(node, COMMENT) == ""


@pytest.mark.parametrize("length, engine_calls", [
    (0, 1),
    (511, 1),
    (512, 2),
    (2000, 2),
])
def test_long_values_come_back_whole(engine, open_model, length, engine_calls):
    api = walked(open_model)
    node = node_of(api, "q")
    value = long_text(length)
    api.add_attribute(node, value, COMMENT)
    engine.log_clear()
    assert api.get_attribute(node, COMMENT) == value
    read = f"VeltoMeGetAttribute node={node} attribute={COMMENT}"
    assert engine.log_lines("VeltoMeGetAttribute") == [read] * engine_calls


@pytest.mark.parametrize("call, code", [
    (lambda api, node: api.get_attribute(node + 100000, TEXT), 10),
    (lambda api, node: api.get_attribute(node, UNKNOWN_ATTRIBUTE), 21),
    (lambda api, node: api.add_attribute(node + 100000, "v", TEXT), 10),
    (lambda api, node: api.add_attribute(node, "v", UNKNOWN_ATTRIBUTE), 21),
], ids=["get, unknown node", "get, unknown attribute", "add, unknown node", "add, unknown attribute"])
def test_unknown_node_or_attribute_raises_the_engine_code(engine, open_model, call, code):
    api = walked(open_model)
    node = node_of(api, "p")
    with pytest.raises(VeltoException) as raised:
        call(api, node)
    assert raised.value.code == code
    assert str(raised.value).startswith(f"Error code: {code}, message: ")
    assert api.get_attribute(node, TEXT) == "price"


@pytest.mark.parametrize("name, indices", [("p", 2), ("q", 1), ("scalar", 0), ("I", 1)])
def test_cardinality_is_the_number_of_indices(open_model, name, indices):
    api = walked(open_model)
    info = api.get_identifier_info(name, True)
    assert api.get_identifier_cardinality(info.data_handle) == indices


def test_cardinality_and_dimension_differ(open_model):
    api = walked(open_model)
    # `dimension` is the number of values when the handle was made; the cardinality counts indices.
    info = api.get_identifier_info("p", True)
    assert (info.dimension, api.get_identifier_cardinality(info.data_handle)) == (3, 2)


def test_identifier_empty_removes_every_value(engine, open_model):
    api = walked(open_model)
    handle = api.get_identifier_info("p", True).data_handle
    assert engine.read_back("p") != ""
    api.identifier_empty(handle)
    assert engine.read_back("p") == ""
    assert engine.read_back("q") == "a=1\n"


@pytest.mark.parametrize("call", [
    lambda api: api.identifier_empty(-7),
    lambda api: api.get_identifier_cardinality(-7),
], ids=["identifier_empty", "get_identifier_cardinality"])
def test_dead_handle_raises_the_engine_code(open_model, call):
    api = walked(open_model)
    with pytest.raises(VeltoException) as raised:
        call(api)
    assert raised.value.code == 10


def test_data_version_follows_data_changes_only(engine, open_model):
    api = walked(open_model)
    first = api.data_version("q")
    handle = api.get_identifier_info("q", False).data_handle
    # Reads leave the version alone.
    assert engine.read_back("q") == "a=1\n"
    api.get_identifier_cardinality(handle)
    assert api.data_version("q") == first
    api.identifier_empty(handle)
    emptied = api.data_version("q")
    assert emptied > first
    api.run_procedure("fill", v=2.5)
    assert engine.read_back("q") == "b=2.5\n"
    assert api.data_version("q") > emptied


def test_data_version_creates_the_handle_once(engine, open_model):
    api = walked(open_model)
    assert api.get_identifier_info("p", False).data_handle == -1
    api.data_version("p")
    handle = api.get_identifier_info("p", False).data_handle
    assert handle != -1
    api.data_version("p")
    assert api.get_identifier_info("p", False).data_handle == handle


def test_data_version_of_an_unknown_name_is_not_found(open_model):
    api = walked(open_model)
    with pytest.raises(ZivozIzException) as raised:
        api.data_version("nosuch")
    assert raised.value.args == ("[get_identifier_info] Identifier not found: nosuch", 100)
