"""walk_model: which nodes and range sets land in the identifier map, and how a walk fails."""
import ctypes

import pyarrow  # noqa: F401  (the module finds Arrow's libraries through it)
import pytest

from rezezez_ado import VeltoException, ZivozIzException

EXPOSED = "Exposed"

# Root 0 holds the sets others range over; root 1 uses them; root 2 is a plain extra root.
LAYERED_ROOTS = [
    {"name": "Base", "kind": "container", "children": [
        {"name": "Cities", "kind": "set", "elements": ["Ams", "Rot", "Utr"]},
        {"name": "Colours", "kind": "set", "elements": ["red", "blue"]},
        {"name": "p0", "kind": "parameter"},
    ]},
    {"name": "Use", "kind": "container", "children": [
        {"name": "Big", "kind": "set", "subset_of": "Cities", "elements": ["Ams", "Rot"],
         "children": [{"name": "b", "kind": "index"}]},
        {"name": "favourite", "kind": "element_parameter", "range": "Colours"},
        {"name": "size", "kind": "parameter", "index": ["b"]},
        {"name": "note", "kind": "string_parameter"},
        {"name": "level", "kind": "variable"},
        {"name": "flow", "kind": "type51"},
        {"name": "Fill", "kind": "procedure", "arguments": [{"name": "x"}],
         "children": [{"name": "fill_local", "kind": "parameter"}]},
    ]},
    {"name": "Extra", "kind": "container", "children": [{"name": "q", "kind": "parameter"}]},
    {"name": EXPOSED, "kind": "set", "elements": []},
]

# Name -> ME type of every node of LAYERED_ROOTS.
LAYERED_TYPES = {
    "Base": 2, "Cities": 1, "Colours": 1, "p0": 10,
    "Use": 2, "Big": 1, "b": 4, "favourite": 11, "size": 10, "note": 12, "level": 20, "flow": 30, "Fill": 100,
    "Extra": 2, "q": 10, EXPOSED: 1,
}


def node_of(engine, name: str) -> int:
    """The engine's node number for a name, asked directly."""
    node = ctypes.c_int(0)
    assert engine.lib.VeltoMeOpenNodeW(name, 0, ctypes.byref(node)) == 1, name
    return node.value


def recorded(api, name: str):
    """(me_handle, me_type) of a map entry, or None when the map has no such name."""
    try:
        info = api.get_identifier_info(name, False)
    except ZivozIzException:
        return None
    return info.me_handle, info.me_type


def test_full_walk_records_every_node_with_its_number_and_type(engine, open_model):
    api = open_model(LAYERED_ROOTS)
    api.walk_model(0, EXPOSED)
    assert {name: recorded(api, name) for name in LAYERED_TYPES} == {
        name: (node_of(engine, name), me_type) for name, me_type in LAYERED_TYPES.items()}
    # A procedure's own nodes are not part of the identifier map.
    assert recorded(api, "fill_local") is None
    # Cities and Colours were walked (root 0) before b and favourite named them as range sets: they
    # keep their node numbers.
    assert recorded(api, "Cities") == (node_of(engine, "Cities"), 1)


def test_walk_from_a_node_skips_root_0_but_records_range_sets(engine, open_model):
    api = open_model(LAYERED_ROOTS)
    api.walk_model(node_of(engine, "Big"), EXPOSED)
    visited = {name: recorded(api, name) for name in ["Big", "b", "q", "Extra", "Use", "favourite", "size"]}
    assert visited == {name: (node_of(engine, name), LAYERED_TYPES[name]) for name in visited}
    assert [recorded(api, name) for name in ["Base", "p0"]] == [None, None]
    # The index ranges over the root of its subset; the element parameter over its range.
    assert recorded(api, "Cities") == (-1, 1)
    assert recorded(api, "Colours") == (-1, 1)


def test_walk_with_a_later_root_number_walks_that_root_and_the_rest(engine, open_model):
    api = open_model(LAYERED_ROOTS)
    api.walk_model(node_of(engine, "Extra"), EXPOSED)
    assert recorded(api, "q") == (node_of(engine, "q"), 10)
    assert recorded(api, "size") == (node_of(engine, "size"), 10)  # root 1 is always walked
    assert recorded(api, "p0") is None


def test_exposed_names_get_records_even_without_a_node(engine, open_model):
    roots = [{"name": EXPOSED, "kind": "set", "elements": ["p", "Ghost"]}, {"name": "p", "kind": "parameter"}]
    api = open_model(roots)
    api.walk_model(0, EXPOSED)
    assert recorded(api, "Ghost") == (0, 0)
    assert recorded(api, "p") == (node_of(engine, "p"), 10)


def test_repeated_child_is_reported_as_a_cycle(engine, open_model):
    roots = [{"name": "Model", "kind": "container", "children": [
        {"name": "first", "kind": "parameter"},
        {"name": "twice", "kind": "parameter"},
        {"alias": "twice"},
        {"name": "after", "kind": "parameter"},
    ]}, {"name": EXPOSED, "kind": "set"}]
    api = open_model(roots)
    with pytest.raises(VeltoException) as raised:
        api.walk_model(0, EXPOSED)
    assert raised.value.code == 100
    assert str(raised.value) == (
        "[walk_model] Cycle detected in model tree: identifier 'twice' appears more than once in the same section "
        f"(ME handle {node_of(engine, 'twice')}). This is caused by duplicate identifier names in the VELTO model. "
        "Please rename or remove the duplicate declaration.")
    assert not engine.walk_mode()
    assert recorded(api, "after") is None  # the walk stopped there


def test_uncompiled_node_does_not_stop_the_walk(engine, open_model, capfd):
    roots = [{"name": "Model", "kind": "container", "children": [
        {"name": "Colours", "kind": "set", "elements": ["red"]},
        {"name": "broken", "kind": "element_parameter", "range": "Colours", "compiled": False},
        {"name": "after", "kind": "parameter"},
    ]}, {"name": EXPOSED, "kind": "set"}]
    api = open_model(roots)
    api.walk_model(0, EXPOSED)
    assert recorded(api, "broken") == (node_of(engine, "broken"), 11)
    assert recorded(api, "after") == (node_of(engine, "after"), 10)
    with pytest.raises(VeltoException) as raised:
        api.get_identifier_info("broken", True)
    assert raised.value.code == 202
    assert api.get_identifier_info("broken", False).data_handle == -1
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("entry_point, skip", [
    ("VeltoMeType", 3),         # while typing a node
    ("VeltoMeType", 0),
    ("VeltoMeRelativeName", 2),
    ("VeltoMeFirst", 1),
    ("VeltoMeNext", 1),
    ("VeltoMeRootCount", 0),
    ("VeltoMeOpenRoot", 1),     # opening root 0, after walk mode went on
    ("VeltoAttributeElementRange", 0),
])
def test_engine_failure_stops_the_walk_and_walk_mode_goes_off(engine, open_model, entry_point, skip):
    api = open_model(LAYERED_ROOTS)
    engine.inject_fault(entry_point, skip=skip, code=7, message="walk refused")
    if entry_point == "VeltoAttributeElementRange":
        # A failed range query only means "no range set": the walk goes on.
        api.walk_model(0, EXPOSED)
        assert recorded(api, "favourite") == (node_of(engine, "favourite"), 11)
    else:
        with pytest.raises(VeltoException) as raised:
            api.walk_model(0, EXPOSED)
        assert (raised.value.code, str(raised.value)) == (7, "Error code: 7, message: walk refused")
    assert not engine.walk_mode()


def test_walk_mode_is_switched_on_once_and_off_once(engine, open_model):
    api = open_model(LAYERED_ROOTS)
    api.walk_model(0, EXPOSED)
    assert not engine.walk_mode()
    # On, root 0, roots 1 to 3, off.
    assert engine.call_count("VeltoMeOpenRoot") == 6


def test_failed_switch_into_walk_mode_is_raised(engine, open_model):
    api = open_model(LAYERED_ROOTS)
    engine.inject_fault("VeltoMeOpenRoot", code=9, message="no walk")
    with pytest.raises(VeltoException) as raised:
        api.walk_model(0, EXPOSED)
    assert raised.value.code == 9
    assert engine.call_count("VeltoMeOpenRoot") == 1  # nothing to switch off


@pytest.mark.parametrize("length", [255, 256, 300, 1500])
def test_long_names_are_exact_keys(engine, open_model, length):
    name = ("Ω" + "n" * length)[:length]
    range_name = "R" * length
    roots = [
        {"name": range_name, "kind": "set", "elements": ["a"]},
        {"name": "Model", "kind": "container", "children": [
            {"name": name, "kind": "element_parameter", "range": range_name}]},
        {"name": EXPOSED, "kind": "set"},
    ]
    api = open_model(roots)
    api.walk_model(node_of(engine, "Model"), EXPOSED)
    assert recorded(api, name) == (node_of(engine, name), 11)
    assert recorded(api, range_name) == (-1, 1)  # root 0 not walked: the range set's own record
    assert recorded(api, name[:-1]) is None
    info = api.get_identifier_info(name, True)
    assert (info.velto_type, info.storage_type) == (31, 2)


def test_long_name_in_a_cycle_message_is_whole(engine, open_model):
    name = "c" * 700
    roots = [{"name": "Model", "kind": "container", "children": [
        {"name": name, "kind": "parameter"}, {"alias": name}]}, {"name": EXPOSED, "kind": "set"}]
    api = open_model(roots)
    with pytest.raises(VeltoException, match=f"identifier '{name}' appears"):
        api.walk_model(0, EXPOSED)


def test_rewalk_deletes_the_handles_of_the_reset_records(engine, open_model, capfd):
    roots = LAYERED_ROOTS[:-1] + [{"name": EXPOSED, "kind": "set", "elements": ["size", "Fill"]}]
    api = open_model(roots)
    api.walk_model(0, EXPOSED)
    before = engine.live_handles()
    assert api.get_identifier_info("size", True).data_handle != -1
    assert api.get_identifier_info("Fill", True).procedure_handle != -1
    assert api.get_identifier_info("level", True).data_handle != -1
    assert engine.live_handles() == before + 3
    api.walk_model(0, EXPOSED)
    # size and Fill were reset (handles deleted); level keeps its record and handle.
    assert engine.live_handles() == before + 1
    assert [api.get_identifier_info(name, False).data_handle for name in ["size", "Fill"]] == [-1, -1]
    assert api.get_identifier_info("Fill", False).procedure_handle == -1
    assert api.get_identifier_info("size", False).me_type == 10  # walked again after the reset
    del api
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("entry_point, kind, report", [
    ("VeltoIdentifierHandleDelete", "data", "Error deleting handle: "),
    ("VeltoProcedureHandleDelete", "procedure", "Error deleting procedure handle: "),
])
def test_rewalk_reports_a_refused_deletion(engine, open_model, leaks, capfd, entry_point, kind, report):
    roots = LAYERED_ROOTS[:-1] + [{"name": EXPOSED, "kind": "set", "elements": ["size", "Fill"]}]
    api = open_model(roots)
    api.walk_model(0, EXPOSED)
    api.get_identifier_info("size", True)
    api.get_identifier_info("Fill", True)
    capfd.readouterr()
    # The set handle of the exposed names is made and deleted first.
    engine.inject_fault(entry_point, skip=1 if kind == "data" else 0, code=10, message="still in use")
    api.walk_model(0, EXPOSED)
    assert capfd.readouterr().err == report + "Error code: 10, message: still in use\n"
    del api
    leaks.count = 1  # the record let go of it; the engine still has it
    assert capfd.readouterr().err == f"Warning: 1 {kind} handles were not deleted\n"
