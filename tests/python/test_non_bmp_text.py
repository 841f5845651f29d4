"""Characters outside the Basic Multilingual Plane (emoji, CJK extension B) through every way text
reaches the engine: labels of table index columns and dictionary keys, string values, node attributes
and procedure texts, each coming back exactly; and the 255-character cut of a label that meets one."""
import pyarrow as pa
import pytest

from conftest import node_of
from rezezez_ado import VeltoException, ZivozIzException, int_vector

EMOJI = "\U0001F600"
CJK_B = "\U00020000"
COMMENT = 2
ACCEPTS_TEXT = 0x10

TEXTS = [
    pytest.param(EMOJI, id="emoji"),
    pytest.param(CJK_B, id="cjk-b"),
    pytest.param(f"a{EMOJI}b{CJK_B}c", id="mixed-with-ascii"),
    pytest.param(f"é€{CJK_B}{EMOJI}ü", id="mixed-with-bmp"),
    pytest.param("\U0010FFFD\U0001D11E", id="plane-16-and-music"),
    # Across the first read's buffer (1024 units for values, 512 for attributes) and past it.
    pytest.param(EMOJI * 1023 + CJK_B * 1001, id="long"),
]
LABELS = [param for param in TEXTS if param.id != "long"]

PROJECT = [{
    "name": "Model", "kind": "container",
    "children": [
        {"name": "Exposed", "kind": "set", "elements": []},
        {"name": "L", "kind": "set", "elements": ["seed"], "children": [{"name": "l", "kind": "index"}]},
        {"name": "pl", "kind": "parameter", "index": ["l"]},
        {"name": "sl", "kind": "string_parameter", "index": ["l"]},
        {"name": "ss", "kind": "string_parameter"},
        {"name": "el", "kind": "element_parameter", "index": ["l"], "range": "L"},
        {"name": f"p{EMOJI}{CJK_B}", "kind": "parameter", "index": ["l"]},
        {"name": "label", "kind": "procedure", "arguments": [
            {"name": "text", "storage": "string", "flags": ACCEPTS_TEXT},
        ], "body": [{"op": "assign", "target": "ss", "argument": "text"}, {"op": "return", "value": 7}]},
        {"name": "pick", "kind": "procedure", "arguments": [
            {"name": "element", "storage": "integer", "range": "L", "flags": ACCEPTS_TEXT},
        ], "body": [{"op": "assign", "target": "el", "tuple": ["seed"], "argument": "element"}]},
    ],
}]


@pytest.fixture
def walked(open_walked):
    return lambda: open_walked(PROJECT)


SEED = [1]  # the element of "seed", the first label of L


# Each way a text goes in and comes out: (api, engine, text) -> what came back.

def table_index_label(api, engine, text):
    api.add_values_dataframe_arrow("pl", pa.table({"l": [text], "pl": [2.5]}), {})
    table = api.get_values_dataframe_arrow("pl", [])
    assert table.column("pl").to_pylist() == [2.5]
    return table.column("l").to_pylist()[0]


def dictionary_key(api, engine, text):
    api.add_values("pl", {text: 1.5}, {})
    values = api.get_values("pl")
    assert list(values.values()) == [1.5]
    return next(iter(values))


def element_value_label(api, engine, text):
    api.add_values("el", {"seed": text}, {})
    return api.get_values("el")["seed"]


def set_label(api, engine, text):
    api.add_set_values("L", ["seed", text])
    return api.get_set_values("L")[1]


def single_value(api, engine, text):
    api.add_value("sl", int_vector(SEED), text, {})
    assert engine.read_back("sl") == f"seed={text}\n"
    return api.get_value("sl", int_vector(SEED))


def scalar_value(api, engine, text):
    api.add_value("ss", int_vector(), text, {})
    assert engine.read_back("ss") == f"={text}\n"
    return api.get_value("ss", int_vector())


def table_string_column(api, engine, text):
    api.add_values_dataframe_arrow("sl", pa.table({"l": ["seed"], "sl": [text]}), {})
    assert engine.read_back("sl") == f"seed={text}\n"
    return api.get_values_dataframe_arrow("sl", []).column("sl").to_pylist()[0]


def table_scalar_column(api, engine, text):
    api.add_values_dataframe_arrow("ss", pa.table({"ss": [text]}), {})
    return api.get_values_dataframe_arrow("ss", []).column("ss").to_pylist()[0]


def dictionary_value(api, engine, text):
    api.add_values("sl", {"seed": text}, {})
    assert engine.read_back("sl") == f"seed={text}\n"
    return api.get_values("sl")["seed"]


def node_attribute(api, engine, text):
    node = node_of(api, "pl")
    api.add_attribute(node, text, COMMENT)
    return api.get_attribute(node, COMMENT)


def procedure_text(api, engine, text):
    assert api.run_procedure("label", text=text) == 7
    assert engine.read_back("ss") == f"={text}\n"
    return api.get_value("ss", int_vector())


def procedure_element_label(api, engine, text):
    api.add_set_values("L", ["seed", text])
    api.run_procedure("pick", element=text)
    return api.get_values("el")["seed"]


LABEL_PATHS = [table_index_label, dictionary_key, element_value_label, set_label, procedure_element_label]
TEXT_PATHS = [single_value, scalar_value, table_string_column, table_scalar_column, dictionary_value,
              node_attribute, procedure_text]


@pytest.mark.parametrize("path", LABEL_PATHS, ids=[path.__name__ for path in LABEL_PATHS])
@pytest.mark.parametrize("text", LABELS)
def test_label_round_trips(engine, walked, path, text):
    api = walked()
    assert path(api, engine, text) == text
    assert engine.read_back("L") == f"seed\n{text}\n"


@pytest.mark.parametrize("path", TEXT_PATHS, ids=[path.__name__ for path in TEXT_PATHS])
@pytest.mark.parametrize("text", TEXTS)
def test_text_round_trips(engine, walked, path, text):
    api = walked()
    assert path(api, engine, text) == text


TRIM = " \t\n\r\f\v\ufeff"


def cleaned(label: str) -> str:
    """The module's cleaning of a label: trimmed, cut to 255 characters, controls made blanks."""
    label = label.strip(TRIM)
    label = label[:255] if len(label) >= 256 else label
    return "".join(" " if ord(c) < 0x20 else c for c in label)


# Labels longer than 255 characters whose cut falls on, or just after, a character outside the BMP.
CUTS = [
    pytest.param("a" * 254 + EMOJI * 10, id="cut-on-an-emoji"),
    pytest.param("a" * 255 + CJK_B * 10, id="cut-just-before-one"),
    pytest.param(EMOJI * 300, id="only-emoji"),
    pytest.param(" \ufeffb\t" + CJK_B * 260 + "\n", id="trimmed-then-cut"),
    pytest.param("é" * 253 + EMOJI + CJK_B + EMOJI, id="two-past-the-cut"),
]
CUT_PATHS = [table_index_label, dictionary_key, element_value_label]


@pytest.mark.parametrize("path", CUT_PATHS, ids=[path.__name__ for path in CUT_PATHS])
@pytest.mark.parametrize("label", CUTS)
def test_a_long_label_keeps_its_first_255_characters(engine, walked, path, label):
    api = walked()
    expected = cleaned(label)
    assert len(expected) == 255
    back = path(api, engine, label)
    assert back == expected
    back.encode("utf-8")  # whole characters only: a split one would not encode
    assert api.get_set_values("L") == ["seed", expected]


# Such characters in identifier names, and in the messages that quote a name or a label.
def test_an_identifier_name_round_trips(engine, walked):
    api = walked()
    name = f"p{EMOJI}{CJK_B}"
    api.add_values(name, {"seed": 4.5}, {})
    assert engine.read_back(name) == "seed=4.5\n"
    assert api.get_values(name) == {"seed": 4.5}
    assert api.get_multi_values_dataframe_arrow([name], [], False).column_names == ["l", name]


MESSAGES = [
    pytest.param(lambda api: api.get_identifier_info(f"q{EMOJI}", True), ZivozIzException,
                 (f"[get_identifier_info] Identifier not found: q{EMOJI}", 100), id="not-in-the-map"),
    pytest.param(lambda api: api.get_values(f"{CJK_B}x"), VeltoException,
                 (f"Error code: 11, message: no identifier or node is named '{CJK_B}x'", 11), id="engine-text"),
    pytest.param(lambda api: api.add_values("pl", {f"{EMOJI}z": 1.0}, {"extendType": "error"}), ZivozIzException,
                 (f"Element '{EMOJI}z' not found in set L", 100), id="missing-label"),
    pytest.param(lambda api: api.add_values_dataframe_arrow(
        "pl", pa.table({"l": [f"{CJK_B}{EMOJI}"], "pl": [1.0]}), {"extendType": "error"}), ZivozIzException,
                 (f"Element '{CJK_B}{EMOJI}' not found in set L", 100), id="missing-table-label"),
]


@pytest.mark.parametrize("call, error, args", MESSAGES)
def test_a_message_quotes_the_text_whole(engine, walked, call, error, args):
    api = walked()
    with pytest.raises(error) as raised:
        call(api)
    assert (type(raised.value), raised.value.args) == (error, args)
