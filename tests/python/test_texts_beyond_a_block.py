"""Texts around and beyond 1,048,576 units (the most a value cell holds by itself, and a transfer
block's whole text area) go to the engine and come back whole on every path."""
import functools
import json
import pathlib

import pyarrow as pa
import pytest

from conftest import node_of
from rezezez_ado import int_vector

DATA = pathlib.Path(__file__).parent / "data"
BLOCK = 1_048_576
COMMENT = 2
ACCEPTS_TEXT = 0x10


@functools.cache
def text_of(n: int) -> str:
    """n characters that show where they were cut: letters, a non-ASCII letter and an emoji in turn."""
    return "".join("é" if i % 97 == 96 else "\U0001F600" if i % 1009 == 1008 else chr(0x41 + i % 26)
                   for i in range(n))


# The longest text a cell holds by itself with its terminator, the shortest one it does not, and one
# far beyond.
LENGTHS = [BLOCK - 1, BLOCK, 3 * BLOCK // 2]
DEFAULT = text_of(BLOCK + 5)

ROOTS = json.loads((DATA / "transfer_project.json").read_text(encoding="utf-8"))["roots"] + [
    {"name": "Exposed", "kind": "set", "elements": []},
    {"name": "More", "kind": "container", "me_type": 3, "children": [
        {"name": "sdl", "kind": "string_parameter", "index": ["i"], "default": DEFAULT},
        {"name": "put", "kind": "procedure", "arguments": [
            {"name": "text", "storage": "string", "flags": ACCEPTS_TEXT},
        ], "body": [{"op": "assign", "target": "ss", "argument": "text"}]},
    ]},
]
A = [1]  # the element of "a", the first label of I


@pytest.fixture
def walked(open_walked):
    return lambda: open_walked(ROOTS)


# Each path writes the text and gives back what a read returns; the engine's copy is checked apart.

def single_value(api, text):
    api.add_value("s", int_vector(A), text, {})
    return api.get_value("s", int_vector(A))


def scalar_value(api, text):
    api.add_value("ss", int_vector(), text, {})
    return api.get_value("ss", int_vector())


def dictionary(api, text):
    api.add_values("s", {"a": text, "b": "short", "c": text[::-1]}, {})
    values = api.get_values("s")
    assert values == {"a": values["a"], "b": "short", "c": text[::-1]}
    return values["a"]


def table(api, text):
    api.add_values_dataframe_arrow("s", pa.table({"i": ["a", "b", "c"], "s": [text, "short", text[::-1]]}), {})
    column = api.get_values_dataframe_arrow("s", []).column("s").to_pylist()
    assert column[1:] == ["short", text[::-1]]
    return column[0]


def scalar_table(api, text):
    api.add_values_dataframe_arrow("ss", pa.table({"ss": [text]}), {})
    return api.get_values_dataframe_arrow("ss", []).column("ss").to_pylist()[0]


def procedure(api, text):
    api.run_procedure("put", text=text)
    return api.get_value("ss", int_vector())


PATHS = {single_value: ("s", "a="), scalar_value: ("ss", "="), dictionary: ("s", "a="), table: ("s", "a="),
         scalar_table: ("ss", "="), procedure: ("ss", "=")}


@pytest.mark.parametrize("path", PATHS, ids=[path.__name__ for path in PATHS])
@pytest.mark.parametrize("length", LENGTHS)
def test_a_long_text_goes_and_comes_back_whole(engine, walked, path, length):
    api = walked()
    text = text_of(length)
    back = path(api, text)
    assert (len(back), back == text) == (length, True)
    name, prefix = PATHS[path]
    stored = engine.read_back(name).split("\n")[0]
    assert (len(stored), stored == prefix + text) == (len(prefix) + length, True)


@pytest.mark.parametrize("length", LENGTHS)
def test_a_long_attribute_goes_and_comes_back_whole(engine, walked, length):
    api = walked()
    node = node_of(api, "s")
    text = text_of(length)
    api.add_attribute(node, text, COMMENT)
    back = api.get_attribute(node, COMMENT)
    assert (len(back), back == text) == (length, True)


def test_a_long_default_fills_the_gaps_whole(engine, walked):
    api = walked()
    api.add_values("s", {"a": "x", "b": "y", "c": "z"}, {})
    api.add_values("sdl", {"b": "set"}, {})
    table = api.get_multi_values_dataframe_arrow(["s", "sdl"], [], True)
    assert table.column("i").to_pylist() == ["a", "b", "c"]
    assert [len(value) for value in table.column("sdl").to_pylist()] == [len(DEFAULT), 3, len(DEFAULT)]
    assert table.column("sdl").to_pylist() == [DEFAULT, "set", DEFAULT]
    assert api.get_value("sdl", int_vector(A)) == DEFAULT
