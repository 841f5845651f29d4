"""Texts from producers that do not validate UTF-8 (IPC, the C data interface, Array.from_buffers): a
broken sequence loses only its own bytes, never the character after it, wherever a text goes."""
import json
import pathlib

import pyarrow as pa
import pytest

from conftest import no_number

DATA = pathlib.Path(__file__).parent / "data"
ROOTS = json.loads((DATA / "transfer_project.json").read_text(encoding="utf-8"))["roots"] + [
    {"name": "Exposed", "kind": "set", "elements": []},
]


@pytest.fixture
def walked(open_walked):
    return lambda: open_walked(ROOTS)


def unvalidated(*texts: bytes, type_: pa.DataType = pa.utf8()) -> pa.Array:
    """A utf8 (or large_utf8) array over the bytes as given: pa.array would refuse them."""
    offsets = [0]
    for text in texts:
        offsets.append(offsets[-1] + len(text))
    offset_type = pa.int64() if type_ == pa.large_utf8() else pa.int32()
    offsets_buffer = pa.array(offsets, offset_type).buffers()[1]
    return pa.Array.from_buffers(type_, len(texts), [None, offsets_buffer, pa.py_buffer(b"".join(texts))])


BROKEN = [
    pytest.param(b"x\xe2\x82yz", "xyz", id="three-byte-cut-in-the-middle"),
    pytest.param(b"ok\xc3!", "ok!", id="two-byte-cut-by-punctuation"),
    pytest.param(b"\xf0\x9f\x98\xc3\xa9t", "\u00e9t", id="four-byte-cut-by-a-two-byte"),
    pytest.param(b"end\xe2\x82", "end", id="cut-at-the-end"),
    pytest.param(b"a\x80b\xbfc", "abc", id="stray-continuation-bytes"),
]


@pytest.mark.parametrize("raw, kept", BROKEN)
def test_a_label_keeps_what_follows_a_broken_sequence(walked, engine, raw, kept):
    api = walked()
    table = pa.table({"i": unvalidated(b"a", raw), "v": [1.0, 2.0]})
    api.add_values_dataframe_arrow("v", table, {})
    assert api.get_values("v") == {"a": 1.0, kept: 2.0}
    assert api.get_set_values("I")[-1] == kept


@pytest.mark.parametrize("raw, kept", BROKEN)
def test_a_string_value_keeps_what_follows_a_broken_sequence(walked, engine, raw, kept):
    api = walked()
    api.add_values_dataframe_arrow("s", pa.table({"i": ["a"], "s": unvalidated(raw)}), {})
    assert api.get_values("s") == {"a": kept}


@pytest.mark.parametrize("raw, kept", BROKEN)
def test_an_element_value_keeps_what_follows_a_broken_sequence(walked, engine, raw, kept):
    api = walked()
    api.add_values_dataframe_arrow("e", pa.table({"i": ["b"], "e": unvalidated(raw)}), {})
    assert api.get_values("e") == {"b": kept}
    assert api.get_set_values("J") == ["x", "y", "z", kept]


# A text of invalid bytes only is the empty text once they are dropped: an empty cell, passed over in
# every storage, so that "update" keeps what its tuple held (0, the default, would have removed a
# number). The row after it is written.
NOTHING_LEFT = [
    pytest.param(b"\xff", id="stray-byte"),
    pytest.param(b"\xe2\x82", id="cut-sequence"),
    pytest.param(b"\x80\xbf\xc0\x80", id="continuations-and-an-overlong-form"),
]


@pytest.mark.parametrize("raw", NOTHING_LEFT)
@pytest.mark.parametrize("name, index, other, data", [
    pytest.param("p", {"i": ["a", "c"], "j": ["x", "z"]}, b"7", "a,x=1.5\nb,y=2.5\nc,z=7\n", id="double"),
    pytest.param("q", {"i": ["a", "b"], "j": ["y", "x"]}, b"4", "a,y=-5\nb,x=4\nc,z=1099511627776\n",
                 id="integer"),
    pytest.param("s", {"i": ["a", "b"]}, b"beta", "a=alpha\nb=beta\n", id="string"),
    pytest.param("e", {"i": ["a", "b"]}, b"z", "a=y\nb=z\n", id="element-valued"),
])
@pytest.mark.parametrize("type_", [pa.utf8(), pa.large_utf8()], ids=str)
def test_a_text_of_invalid_bytes_only_is_an_empty_cell(walked, engine, raw, name, index, other, data, type_):
    api = walked()
    table = pa.table({**index, name: unvalidated(raw, other, type_=type_)})
    api.add_values_dataframe_arrow(name, table, {"update": True})
    assert engine.read_back(name) == data


@pytest.mark.parametrize("raw", NOTHING_LEFT)
@pytest.mark.parametrize("mode", ["extend", "filter", "error"])
def test_a_label_of_invalid_bytes_only_passes_its_row_over(walked, engine, raw, mode):
    api = walked()
    members = engine.read_back("I")
    api.add_values_dataframe_arrow("v", pa.table({"i": unvalidated(raw, b"b"), "v": [1.0, 2.0]}),
                                   {"extendType": mode})
    assert engine.read_back("v") == "b=2\n"
    assert engine.read_back("I") == members


# A number text holding invalid bytes is no number: dropping them would join what they separate
# ("1\xff5" would be 15). Refused before anything is emptied, as any text that is no number, the
# bytes shown as \xNN.
@pytest.mark.parametrize("name, raw, shown, target", [
    pytest.param("p", b"1\xff5", r"1\xff5", "double", id="stray-byte-inside"),
    pytest.param("p", b"2.5\xe2\x82", r"2.5\xe2\x82", "double", id="cut-sequence-at-the-end"),
    pytest.param("p", b"\xc3.5", r"\xc3.5", "double", id="stray-lead-in-front"),
    pytest.param("q", b"\x801", r"\x801", "int", id="continuation-in-front"),
    pytest.param("q", b"-\xf0\x9f\x987", r"-\xf0\x9f\x987", "int", id="cut-four-byte-sequence"),
])
@pytest.mark.parametrize("type_", [pa.utf8(), pa.large_utf8()], ids=str)
@pytest.mark.parametrize("options", [{}, {"validationType": "skip"}, {"update": True}], ids=str)
def test_a_number_text_with_invalid_bytes_is_refused_before_anything_is_emptied(walked, engine, name, raw, shown,
                                                                                target, type_, options):
    api = walked()
    before = {key: engine.read_back(key) for key in ("p", "q", "I", "J")}
    empties = engine.call_count("VeltoIdentifierEmpty")
    table = pa.table({"i": ["a", "b"], "j": ["x", "y"], name: unvalidated(b"3", raw, type_=type_)})
    with pytest.raises(RuntimeError) as raised:
        api.add_values_dataframe_arrow(name, table, options)
    assert str(raised.value) == no_number(shown, 1, name, name, target)
    assert {key: engine.read_back(key) for key in before} == before
    assert engine.call_count("VeltoIdentifierEmpty") == empties


# add_values writes its dictionary through the same table: bytes values follow the same rules. A
# text of invalid bytes only is passed over; a text loses only its invalid bytes.
@pytest.mark.parametrize("name, values, data", [
    pytest.param("s", {"a": b"\xff", "b": "beta"}, "a=alpha\nb=beta\n", id="string-invalid-only"),
    pytest.param("s", {"b": b"1\xff5"}, "a=alpha\nb=15\n", id="string-invalid-inside"),
    pytest.param("s", {"b": bytearray(b"\xe2\x82")}, "a=alpha\n", id="string-bytearray-cut-sequence"),
    pytest.param("e", {"a": b"\xff", "b": b"z"}, "a=y\nb=z\n", id="element-invalid-only"),
])
def test_add_values_with_bytes_values(walked, engine, name, values, data):
    api = walked()
    range_set = engine.read_back("J")
    api.add_values(name, values, {"update": True})
    assert engine.read_back(name) == data
    assert engine.read_back("J") == range_set
