"""The identifier map: look-ups, the handles and attributes they create, handle creation from Python,
exposed identifiers and clearing the map."""
import ctypes
import gc

import pyarrow  # noqa: F401  (the module finds Arrow's libraries through it)
import pytest

from rezezez_ado import VeltoException, ZivozIzException, int_vector

EXPOSED = "Exposed"

MODEL = [
    {"name": "Model", "kind": "container", "children": [
        {"name": "Cities", "kind": "set", "elements": ["Ams", "Rot", "Utr"],
         "children": [{"name": "c", "kind": "index"}]},
        {"name": "Big", "kind": "set", "subset_of": "Cities", "elements": ["Ams"],
         "children": [{"name": "b", "kind": "index"}]},
        {"name": "Frozen", "kind": "set", "readonly": True, "elements": ["x"]},
        {"name": "price", "kind": "parameter", "index": ["c"], "flags": 5,
         "data": [[["Ams"], 1.5], [["Rot"], 2.5]]},
        {"name": "count", "kind": "parameter", "storage": "integer"},
        {"name": "level", "kind": "variable", "index": ["c"], "data": [[["Utr"], 3]]},
        {"name": "flow", "kind": "type51"},
        {"name": "home", "kind": "element_parameter", "index": ["c"], "range": "Cities",
         "data": [[["Ams"], "Rot"]]},
        {"name": "label", "kind": "string_parameter"},
        {"name": "Group", "kind": "container", "children": []},
        {"name": "Plan", "kind": "procedure", "arguments": [
            {"name": "rate", "storage": "double"},
            {"name": "steps", "storage": "integer", "optional": True},
            {"name": "city", "storage": "integer", "range": "Cities"},
            {"name": "title", "storage": "string", "flags": 16},
            {"name": "raw", "storage": "double", "handle": False},
        ], "children": [{"name": "plan_local", "kind": "parameter"}]},
        {"name": "Nothing", "kind": "procedure"},
        {"name": "Wide", "kind": "procedure",
         "arguments": [{"name": f"a{i}", "storage": "double"} for i in range(33)]},
        {"name": "Widest", "kind": "procedure",
         "arguments": [{"name": f"a{i}", "storage": "double", "handle": False} for i in range(32)]},
    ]},
    {"name": EXPOSED, "kind": "set", "elements": ["price", "Plan", "Cities", "Ünïcödé"]},
    {"name": "Empty", "kind": "set"},
]


@pytest.fixture
def walked(open_model):
    """A VeltoAPI over MODEL, walked."""
    def walked(extended_handle_flags=False):
        api = open_model(MODEL, extended_handle_flags)
        api.walk_model(0, EXPOSED)
        return api

    return walked


def handle_name(engine, handle: int) -> str:
    buffer = ctypes.create_unicode_buffer(1024)

    class Text(ctypes.Structure):
        _fields_ = [("length", ctypes.c_int32), ("text", ctypes.c_wchar_p)]

    text = Text(1024, ctypes.cast(buffer, ctypes.c_wchar_p))
    assert engine.lib.VeltoAttributeNameW(handle, ctypes.byref(text)) == 1
    return buffer.value


def test_lookup_without_create_creates_nothing(engine, walked):
    api = walked()
    before = engine.live_handles()
    info = api.get_identifier_info("price", False)
    assert (info.data_handle, info.procedure_handle, info.dimension, info.velto_type) == (-1, -1, 0, 0)
    assert engine.live_handles() == before


def test_lookup_with_create_makes_one_handle_once(engine, walked):
    api = walked()
    before = engine.live_handles()
    first = api.get_identifier_info("price", True)
    second = api.get_identifier_info("price", True)
    assert first.data_handle == second.data_handle != -1
    assert engine.live_handles() == before + 1
    assert handle_name(engine, first.data_handle) == "price"


@pytest.mark.parametrize("name, me_type, velto_type, storage, dimension, flags", [
    ("Cities", 1, 1, 3, 3, 0),
    ("Big", 1, 2, 3, 1, 0),
    ("Frozen", 1, 1, 3, 1, 0x10),
    ("price", 10, 30, 1, 2, 5),
    ("count", 10, 30, 2, 0, 0),
    ("level", 20, 40, 1, 1, 0),
    ("flow", 30, 51, 1, 0, 0),
    ("home", 11, 31, 2, 1, 0),
    ("label", 12, 32, 4, 0, 0),
])
def test_lookup_caches_the_attributes_of_data_identifiers(engine, walked, name, me_type, velto_type, storage,
                                                          dimension, flags):
    api = walked()
    queries = ["VeltoValueCard", "VeltoAttributeFlagsGet", "VeltoAttributeType", "VeltoAttributeStorage"]
    before = [engine.call_count(entry) for entry in queries]
    info = api.get_identifier_info(name, True)
    assert (info.me_type, info.velto_type, info.storage_type, info.dimension, info.flags) == (
        me_type, velto_type, storage, dimension, flags)
    assert (info.procedure_handle, list(info.procedure_args_types)) == (-1, [])
    assert [engine.call_count(entry) - count for entry, count in zip(queries, before)] == [1, 1, 1, 1]


@pytest.mark.parametrize("index, range_set", [("c", "Cities"), ("b", "Cities")])
def test_index_reads_through_its_root_set(engine, walked, index, range_set):
    api = walked()
    before = engine.live_handles()
    info = api.get_identifier_info(index, True)
    assert handle_name(engine, info.data_handle) == range_set
    assert (info.me_type, info.velto_type, info.dimension, info.storage_type) == (4, 0, 0, 0)
    assert engine.live_handles() == before + 1  # the range lookup's own handles are gone


def test_container_gets_no_handle(engine, walked):
    api = walked()
    before = engine.live_handles()
    info = api.get_identifier_info("Group", True)
    assert (info.me_type, info.data_handle, info.procedure_handle) == (2, -1, -1)
    assert engine.live_handles() == before


def test_procedure_record_holds_handle_and_argument_words(engine, walked):
    api = walked()
    before = engine.live_handles()
    info = api.get_identifier_info("Plan", True)
    assert info.data_handle == -1 and info.procedure_handle != -1
    assert isinstance(info.procedure_args_types, int_vector)
    assert list(info.procedure_args_types) == [
        (30 << 16) | 1,         # double
        (30 << 16) | 0x80 | 2,  # optional integer
        (31 << 16) | 2,         # element of Cities
        (32 << 16) | 0x10 | 4,  # text, accepts text
        1,                      # no argument handle: no type
    ]
    assert engine.live_handles(2) == 1
    assert engine.live_handles() == before + 1  # argument handles live only while the words are read


@pytest.mark.parametrize("entry_point, skip", [
    ("VeltoIdentifierHandleCreate", 0),
    ("VeltoValueCard", 0),
    ("VeltoAttributeFlagsGet", 0),
    ("VeltoAttributeType", 0),
    ("VeltoAttributeStorage", 0),
])
def test_lookup_failure_keeps_what_was_filled(engine, walked, entry_point, skip):
    api = walked()
    engine.inject_fault(entry_point, skip=skip, code=11, message="lookup refused")
    with pytest.raises(VeltoException) as raised:
        api.get_identifier_info("price", True)
    assert (raised.value.code, str(raised.value)) == (11, "Error code: 11, message: lookup refused")
    kept = api.get_identifier_info("price", False)
    assert (kept.data_handle != -1) == (entry_point != "VeltoIdentifierHandleCreate")
    # The map owns the handle it kept: the object deletes it (the handle balance checks).


def test_index_whose_range_query_fails_is_asked_again(engine, walked):
    api = walked()
    before = engine.live_handles()
    engine.inject_fault("VeltoAttributeRootDomain", code=17, message="no root domain")
    assert api.get_identifier_info("c", True).data_handle == -1
    assert engine.live_handles() == before
    info = api.get_identifier_info("c", True)
    assert handle_name(engine, info.data_handle) == "Cities"


def test_unknown_name_is_not_found(engine, walked):
    api = walked()
    for name in ["nope", "plan_local", "prïce"]:
        with pytest.raises(ZivozIzException) as raised:
            api.get_identifier_info(name, True)
        assert (raised.value.code, str(raised.value)) == (100, f"[get_identifier_info] Identifier not found: {name}")


def test_create_identifier_makes_a_new_counted_handle_each_time(engine, walked, leaks, capfd):
    api = walked()
    before = engine.live_handles()
    first, second = api.create_identifier("price"), api.create_identifier("price")
    assert first != second
    assert engine.live_handles() == before + 2
    leaks.count = 2
    del api
    gc.collect()
    assert capfd.readouterr().err == "Warning: 2 data handles were not deleted\n"


@pytest.mark.parametrize("extended, flags", [(True, 8264), (False, 72)])
def test_handles_carry_the_objects_flags(engine, walked, leaks, extended, flags):
    api = walked(extended)
    made = [api.create_identifier("price"), api.get_identifier_info("level", True).data_handle,
            api.get_identifier_info("c", True).data_handle]
    leaks.count = 1
    assert [engine.handle_flags(handle) for handle in made] == [flags] * 3


def test_create_identifier_of_unknown_name_raises_the_engine_error(engine, walked):
    api = walked()
    with pytest.raises(VeltoException) as raised:
        api.create_identifier("nope")
    assert raised.value.code == 11


def test_create_procedure_without_arguments(engine, walked, leaks):
    api = walked()
    handle, words = api.create_procedure("Nothing")
    leaks.count = 1
    assert isinstance(words, int_vector) and list(words) == []
    assert handle > 0 and engine.live_handles(2) == 1


def test_create_procedure_with_32_arguments(engine, walked, leaks):
    api = walked()
    _, words = api.create_procedure("Widest")
    leaks.count = 1
    assert list(words) == [1] * 32


@pytest.mark.parametrize("lookup", [True, False])
def test_procedure_with_33_arguments_is_refused(engine, walked, capfd, lookup):
    api = walked()
    before = engine.live_handles()
    with pytest.raises(ZivozIzException) as raised:
        if lookup:
            api.get_identifier_info("Wide", True)
        else:
            api.create_procedure("Wide")
    assert (raised.value.code, str(raised.value)) == (
        100, "[create_procedure] Procedure Wide has 33 arguments; at most 32 are supported.")
    assert engine.live_handles() == before
    assert engine.call_count("VeltoProcedureArgumentHandleCreate") == 0
    if lookup:
        assert api.get_identifier_info("Wide", False).procedure_handle == -1
    del api
    gc.collect()
    assert capfd.readouterr().err == ""  # nothing stayed counted


@pytest.mark.parametrize("entry_point, skip", [
    ("VeltoProcedureHandleCreate", 0),
    ("VeltoProcedureArgumentHandleCreate", 0),
    ("VeltoProcedureArgumentHandleCreate", 3),
    ("VeltoAttributeType", 0),
    ("VeltoAttributeType", 2),
])
def test_create_procedure_failure_leaves_no_handle(engine, walked, capfd, entry_point, skip):
    api = walked()
    before = engine.live_handles()
    engine.inject_fault(entry_point, skip=skip, code=13, message="argument refused")
    with pytest.raises(VeltoException) as raised:
        api.create_procedure("Plan")
    assert (raised.value.code, str(raised.value)) == (13, "Error code: 13, message: argument refused")
    assert engine.live_handles() == before
    del api
    gc.collect()
    assert capfd.readouterr().err == ""


def test_exposed_identifiers_in_ordinal_order(engine, walked):
    api = walked()
    before = engine.live_handles()
    assert api.get_exposed_identifiers(EXPOSED) == ["price", "Plan", "Cities", "Ünïcödé"]
    assert api.get_exposed_identifiers("Empty") == []
    assert engine.live_handles() == before


def test_exposed_identifiers_of_the_longest_labels(engine, open_model):
    labels = ["x" * 255, "é" * 255, "y"]
    api = open_model([{"name": EXPOSED, "kind": "set", "elements": labels}])
    assert api.get_exposed_identifiers(EXPOSED) == labels


@pytest.mark.parametrize("entry_point, skip", [
    ("VeltoIdentifierHandleCreate", 0),
    ("VeltoValueCard", 0),
    ("VeltoSetOrdinalToName", 0),
    ("VeltoSetOrdinalToName", 2),
])
def test_exposed_identifiers_failure_deletes_the_set_handle(engine, walked, capfd, entry_point, skip):
    api = walked()
    engine.inject_fault(entry_point, skip=skip, code=13, message="ordinal refused")
    with pytest.raises(VeltoException) as raised:
        api.get_exposed_identifiers(EXPOSED)
    assert raised.value.code == 13
    del api
    gc.collect()
    assert capfd.readouterr().err == ""  # deleted and uncounted: no warning


def test_refused_deletion_of_the_set_handle_is_raised(engine, walked, leaks, capfd):
    api = walked()
    engine.inject_fault("VeltoIdentifierHandleDelete", code=10, message="in use")
    with pytest.raises(VeltoException) as raised:
        api.get_exposed_identifiers(EXPOSED)
    assert raised.value.code == 10
    leaks.count = 1
    del api
    gc.collect()
    assert capfd.readouterr().err == "Warning: 1 data handles were not deleted\n"


def test_clear_deletes_every_recorded_handle(engine, walked, capfd):
    api = walked()
    before = engine.live_handles()
    for name in ["price", "c", "Plan", "home"]:
        api.get_identifier_info(name, True)
    assert engine.live_handles() == before + 4
    api.clear_identifier_info_map()
    assert engine.live_handles() == before
    for name in ["price", "Plan", "Cities"]:
        with pytest.raises(ZivozIzException, match=f"Identifier not found: {name}$"):
            api.get_identifier_info(name, False)
    del api
    gc.collect()
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("entry_point, report, warning", [
    ("VeltoIdentifierHandleDelete", "Error deleting handle: ", "Warning: 1 data handles were not deleted"),
    ("VeltoProcedureHandleDelete", "Error deleting procedure handle: ",
     "Warning: 1 procedure handles were not deleted"),
])
def test_clear_reports_a_refused_deletion_and_still_empties(engine, walked, leaks, capfd, entry_point, report,
                                                            warning):
    api = walked()
    before = engine.live_handles()
    for name in ["price", "Plan", "level"]:
        api.get_identifier_info(name, True)
    engine.inject_fault(entry_point, code=10, message="still in use")
    api.clear_identifier_info_map()
    assert capfd.readouterr().err == report + "Error code: 10, message: still in use\n"
    assert engine.live_handles() == before + 1
    leaks.count = 1
    with pytest.raises(ZivozIzException):
        api.get_identifier_info("level", False)
    del api
    gc.collect()
    assert capfd.readouterr().err == warning + "\n"
