"""Engine failures on paths the other suites do not reach: a name read that fails while the shared index
domain is looked up, a scalar's assignment refused during a table write, and the second read of a
long scalar text."""
import json
import pathlib

import pyarrow as pa
import pytest

from rezezez_ado import VeltoException, ZivozIzException, int_vector

DATA = pathlib.Path(__file__).parent / "data"
LONG = "".join(chr(0x41 + i % 26) for i in range(3000))  # more than the first read's 1024 units
ROOTS = json.loads((DATA / "transfer_project.json").read_text(encoding="utf-8"))["roots"] + [
    {"name": "Exposed", "kind": "set", "elements": []},
    {"name": "More", "kind": "container", "me_type": 3, "children": [
        {"name": "slong", "kind": "string_parameter", "data": [[[], LONG]]},
    ]},
]
INJECTED = ("Error code: 7, message: injected", 7)
READ_ERROR = "[copyVeltoToDataframe] error copying data from VELTO: "


@pytest.fixture
def walked(open_model):
    """A walked API object whose map already holds the handles of `names`, so that whatever a
    call leaves behind shows in the live handles. Made inside each test."""
    def walked(*names):
        api = open_model(ROOTS)
        api.walk_model(0, "Exposed")
        for name in names:
            api.get_identifier_info(name, True)
        return api

    return walked


# ---------------------------------------------------------------------------------------------------
# The index-domain check reads the name of every index handle and deletes them all, also when a
# read fails.

DOMAIN_CALLS = [
    pytest.param(lambda api: api.get_multi_values_dataframe_arrow(["p", "pd"], [], False), id="read"),
    pytest.param(lambda api: api.multi_add_values_dataframe_arrow(
        pa.table({"i": ["a"], "j": ["x"], "p": [1.0], "pd": [2.0]}), {}), id="write"),
]
# The first name reads of either call are those of p's and pd's two indices.
DOMAIN_NAME_READS = 4


@pytest.mark.parametrize("call", DOMAIN_CALLS)
@pytest.mark.parametrize("failing", range(DOMAIN_NAME_READS))
def test_a_failed_index_name_read_leaves_no_handle_behind(engine, walked, call, failing):
    api = walked("p", "pd", "i", "j", "I", "J")
    handles, reads = engine.live_handles(), engine.call_count("VeltoAttributeNameW")
    assert engine.inject_fault("VeltoAttributeName", skip=failing, code=7, message="injected") == 1
    with pytest.raises(VeltoException) as raised:
        call(api)
    assert raised.value.args == INJECTED
    del raised
    assert engine.live_handles() == handles
    assert engine.call_count("VeltoAttributeNameW") - reads == failing + 1


# ---------------------------------------------------------------------------------------------------
# A scalar is assigned at once; a refusal stops a strict write and names the row and identifier.

ASSIGNS = [
    # (table, options, ValueAssign calls that pass first, message)
    pytest.param({"sd": [1.5, 2.5, 3.5]}, {}, 0,
                 "[copyDataframeToVelto] Failed to assign value on row 0 to identifier 'sd'", id="first-row"),
    pytest.param({"sd": [1.5, 2.5, 3.5]}, {}, 2,
                 "[copyDataframeToVelto] Failed to assign value on row 2 to identifier 'sd'", id="third-row"),
    pytest.param({"x": [1.5, 2.5]}, {"mapping": {"x": "sd"}}, 1,
                 "[copyDataframeToVelto] Failed to assign value on row 1 to identifier 'sd'", id="mapped-column"),
    pytest.param({"sd": [1.5, 2.5], "si": [4, 5]}, {}, 1,
                 "[copyDataframeToVelto] Failed to assign value on row 0 to identifier 'si'", id="second-column"),
    pytest.param({"ss": ["one", LONG]}, {}, 1,
                 "[copyDataframeToVelto] Failed to assign value on row 1 to identifier 'ss'", id="long-text"),
]


@pytest.mark.parametrize("columns, options, skip, message", ASSIGNS)
def test_a_refused_scalar_assignment_stops_a_strict_write(engine, walked, columns, options, skip, message):
    mapping = options.get("mapping", {})
    api = walked(*(mapping.get(column, column) for column in columns))
    handles = engine.live_handles()
    assert engine.inject_fault("VeltoValueAssign", skip=skip, code=7, message="refused") == 1
    with pytest.raises(ZivozIzException) as raised:
        api.multi_add_values_dataframe_arrow(pa.table(columns), options)
    assert (str(raised.value), raised.value.code) == (message, 100)
    del raised
    assert engine.call_count("VeltoValueAssignW") == skip + 1
    assert engine.live_handles() == handles


def test_without_validation_the_rows_after_a_refusal_are_written_and_the_refusal_reported(engine, walked):
    api = walked("sd")
    assert engine.inject_fault("VeltoValueAssign", skip=1, code=7, message="refused") == 1
    with pytest.raises(ZivozIzException) as raised:
        api.multi_add_values_dataframe_arrow(pa.table({"sd": [1.5, 2.5, 3.5]}), {"validationType": "skip"})
    assert (str(raised.value), raised.value.code) == (
        "[copyDataframeToVelto] error copying data to VELTO: sd: refused (error 7)", 100)
    del raised
    assert engine.call_count("VeltoValueAssignW") == 3
    assert engine.read_back("sd") == "=3.5\n"


# ---------------------------------------------------------------------------------------------------
# A scalar text longer than the first read's buffer is read again whole; when that second read
# fails, the read fails rather than giving the cut text.

SECOND_READS = [
    pytest.param(lambda api: api.get_values_dataframe_arrow("slong", []), ZivozIzException,
                 (READ_ERROR + "slong: gone (error 11)", 100), id="table"),
    pytest.param(lambda api: api.get_multi_values_dataframe_arrow(["slong", "ss"], [], True), ZivozIzException,
                 (READ_ERROR + "slong: gone (error 11)", 100), id="tables"),
    pytest.param(lambda api: api.get_values("slong"), ZivozIzException,
                 (READ_ERROR + "slong: gone (error 11)", 100), id="dictionary"),
    pytest.param(lambda api: api.get_value("slong", int_vector()), VeltoException,
                 ("Error code: 11, message: gone", 11), id="value"),
]


@pytest.mark.parametrize("read, error, args", SECOND_READS)
def test_a_failed_second_read_of_a_long_scalar_text(engine, walked, read, error, args):
    api = walked("slong", "ss")
    handles = engine.live_handles()
    assert engine.inject_fault("VeltoValueRetrieve", skip=1, code=11, message="gone") == 1
    with pytest.raises(error) as raised:
        read(api)
    assert (type(raised.value), raised.value.args) == (error, args)
    del raised
    assert engine.call_count("VeltoValueRetrieveW") == 2
    assert engine.live_handles() == handles
