"""Texts from producers that do not validate UTF-8 (IPC, the C data interface, Array.from_buffers): a
broken sequence loses only its own bytes, never the character after it, wherever a text goes."""
import json
import pathlib

import pyarrow as pa
import pytest

DATA = pathlib.Path(__file__).parent / "data"
ROOTS = json.loads((DATA / "transfer_project.json").read_text(encoding="utf-8"))["roots"] + [
    {"name": "Exposed", "kind": "set", "elements": []},
]


@pytest.fixture
def walked(open_walked):
    return lambda: open_walked(ROOTS)


def unvalidated(*texts: bytes) -> pa.Array:
    """A utf8 array over the bytes as given: pa.array would refuse them."""
    offsets = [0]
    for text in texts:
        offsets.append(offsets[-1] + len(text))
    offsets_buffer = pa.array(offsets, pa.int32()).buffers()[1]
    return pa.Array.from_buffers(pa.utf8(), len(texts), [None, offsets_buffer, pa.py_buffer(b"".join(texts))])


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
