"""Every engine entry point a method calls, made to fail once: the method raises the engine's error
(or goes on where the failure does not matter), and afterwards the only live handles beyond those
before are the ones the map records, plus those the engine refused to delete."""
import gc
from dataclasses import dataclass

import pytest

from conftest import node_of
from rezezez_ado import VeltoException, ZivozIzException

INJECTED = ("Error code: 7, message: injected", 7)
NO_LAST_ERROR = ("[handle_error] Could not get error message", 100)
DELETION_REPORT = "Error deleting handle: Error code: 7, message: injected\n"
PROCEDURE_DELETION_REPORT = "Error deleting procedure handle: Error code: 7, message: injected\n"
DATA_WARNING = "Warning: 1 data handles were not deleted\n"
PROCEDURE_WARNING = "Warning: 1 procedure handles were not deleted\n"
COMMENT = 2

PROJECT = [{
    "name": "Model", "kind": "container", "attributes": {"2": "c" * 600},
    "children": [
        {"name": "Exposed", "kind": "set", "elements": ["p", "proc"]},
        {"name": "I", "kind": "set", "elements": ["a", "b"], "children": [{"name": "i", "kind": "index"}]},
        {"name": "p", "kind": "parameter", "index": ["i"], "data": [[["a"], 1.5]]},
        {"name": "e", "kind": "element_parameter", "index": ["i"], "range": "I"},
        {"name": "proc", "kind": "procedure", "arguments": [
            {"name": "x", "storage": "double"},
            {"name": "el", "storage": "integer", "range": "I"},
        ], "body": [{"op": "return", "value": 1}]},
    ],
}]
NAMES = ["Model", "Exposed", "I", "i", "p", "e", "proc"]


def recorded_handles(api) -> int:
    count = 0
    for name in NAMES:
        try:
            info = api.get_identifier_info(name, False)
        except ZivozIzException:
            continue
        count += (info.data_handle != -1) + (info.procedure_handle != -1)
    return count


def walked(api):
    api.walk_model(0, "Exposed")
    return api


# Each method: its set-up on a fresh object, returning the call that meets the fault.
METHODS = {}


def method(name):
    def register(setup):
        METHODS[name] = setup
        return setup
    return register


@method("walk_model")
def _(api, engine):
    return lambda: api.walk_model(0, "Exposed")


@method("walk_model again")
def _(api, engine):
    walked(api).get_identifier_info("p", True)
    api.get_identifier_info("proc", True)
    return lambda: api.walk_model(0, "Exposed")


@method("get_identifier_info data")
def _(api, engine):
    walked(api)
    return lambda: api.get_identifier_info("p", True)


@method("get_identifier_info index")
def _(api, engine):
    walked(api)
    return lambda: api.get_identifier_info("i", True)


@method("get_identifier_info procedure")
def _(api, engine):
    walked(api)
    return lambda: api.get_identifier_info("proc", True)


@method("get_exposed_identifiers")
def _(api, engine):
    return lambda: api.get_exposed_identifiers("Exposed")


@method("create_identifier")
def _(api, engine):
    return lambda: api.create_identifier("p")


@method("create_procedure")
def _(api, engine):
    return lambda: api.create_procedure("proc")


@method("clear_identifier_info_map")
def _(api, engine):
    walked(api).get_identifier_info("p", True)
    api.get_identifier_info("proc", True)
    return api.clear_identifier_info_map


@method("add_attribute")
def _(api, engine):
    node = node_of(walked(api), "p")
    return lambda: api.add_attribute(node, "v", COMMENT)


@method("get_attribute")
def _(api, engine):
    node = node_of(walked(api), "Model")  # its comment needs a second read
    return lambda: api.get_attribute(node, COMMENT)


@method("data_version")
def _(api, engine):
    walked(api)
    return lambda: api.data_version("p")


@method("identifier_empty")
def _(api, engine):
    handle = walked(api).get_identifier_info("p", True).data_handle
    return lambda: api.identifier_empty(handle)


@method("get_identifier_cardinality")
def _(api, engine):
    handle = walked(api).get_identifier_info("p", True).data_handle
    return lambda: api.get_identifier_cardinality(handle)


@method("run_procedure")
def _(api, engine):
    walked(api)
    return lambda: api.run_procedure("proc", x=1.0, el=1)


@dataclass
class Fault:
    method: str
    entry_point: str  # as exported by the 3.14 engine
    skip: int = 0  # calls of that entry point that pass first
    raises: bool = True
    code: int = 7
    last_error_fails: bool = False
    leaked: int = 0  # handles alive afterwards that nothing records (refused deletions, create_* results)
    stderr: str = ""
    warning: str = ""  # written when the object goes

    @property
    def id(self):
        skip = f"#{self.skip}" if self.skip else ""
        extra = f", code {self.code}" if self.code != 7 else ""
        if self.last_error_fails:
            extra = ", no last error"
        return f"{self.method} / {self.entry_point}{skip}{extra}"


FAULTS = [
    # The walk; the index i and the element parameter e look up their range sets.
    Fault("walk_model", "VeltoIdentifierHandleCreateW"),
    Fault("walk_model", "VeltoValueCard"),
    Fault("walk_model", "VeltoSetOrdinalToNameW"),
    Fault("walk_model", "VeltoIdentifierHandleDelete", leaked=1, warning=DATA_WARNING),
    Fault("walk_model", "VeltoMeOpenRoot"),
    Fault("walk_model", "VeltoMeOpenRoot", skip=1),
    Fault("walk_model", "VeltoMeRelativeNameW"),
    Fault("walk_model", "VeltoMeRelativeNameW", skip=3),
    Fault("walk_model", "VeltoMeType"),
    Fault("walk_model", "VeltoMeType", skip=3),
    Fault("walk_model", "VeltoMeType", last_error_fails=True),
    Fault("walk_model", "VeltoMeType", code=202, raises=False),
    Fault("walk_model", "VeltoMeFirst"),
    Fault("walk_model", "VeltoMeFirst", skip=3),
    Fault("walk_model", "VeltoMeNext"),
    Fault("walk_model", "VeltoMeRootCount"),
    Fault("walk_model", "VeltoIdentifierHandleCreateW", skip=1),
    Fault("walk_model", "VeltoAttributeType", raises=False),
    Fault("walk_model", "VeltoAttributeRootDomain", raises=False),
    Fault("walk_model", "VeltoAttributeElementRange", raises=False),
    Fault("walk_model", "VeltoAttributeNameW"),
    Fault("walk_model", "VeltoAttributeNameW", skip=1),
    Fault("walk_model", "VeltoIdentifierHandleDelete", skip=1, raises=False, leaked=1,
          stderr=DELETION_REPORT),
    Fault("walk_model", "VeltoIdentifierHandleDelete", skip=2, raises=False, leaked=1, stderr=DELETION_REPORT,
          warning=DATA_WARNING),
    # A second walk deletes the handles of the records it resets.
    Fault("walk_model again", "VeltoIdentifierHandleDelete", skip=1, raises=False, leaked=1,
          stderr=DELETION_REPORT, warning=DATA_WARNING),
    Fault("walk_model again", "VeltoProcedureHandleDelete", raises=False, leaked=1,
          stderr=PROCEDURE_DELETION_REPORT, warning=PROCEDURE_WARNING),
    # Look-ups that create handles.
    Fault("get_identifier_info data", "VeltoIdentifierHandleCreateW"),
    Fault("get_identifier_info data", "VeltoValueCard"),
    Fault("get_identifier_info data", "VeltoAttributeFlagsGet"),
    Fault("get_identifier_info data", "VeltoAttributeType"),
    Fault("get_identifier_info data", "VeltoAttributeStorage"),
    Fault("get_identifier_info data", "VeltoAttributeStorage", last_error_fails=True),
    Fault("get_identifier_info index", "VeltoIdentifierHandleCreateW"),
    Fault("get_identifier_info index", "VeltoAttributeType", raises=False),
    Fault("get_identifier_info index", "VeltoAttributeRootDomain", raises=False),
    Fault("get_identifier_info index", "VeltoAttributeNameW"),
    Fault("get_identifier_info index", "VeltoIdentifierHandleDelete", raises=False, leaked=1,
          stderr=DELETION_REPORT),
    Fault("get_identifier_info index", "VeltoIdentifierHandleDelete", skip=1, raises=False, leaked=1,
          stderr=DELETION_REPORT, warning=DATA_WARNING),
    Fault("get_identifier_info index", "VeltoIdentifierHandleCreateW", skip=1),
    Fault("get_identifier_info procedure", "VeltoProcedureHandleCreateW"),
    Fault("get_identifier_info procedure", "VeltoProcedureArgumentHandleCreate"),
    Fault("get_identifier_info procedure", "VeltoProcedureArgumentHandleCreate", skip=1),
    Fault("get_identifier_info procedure", "VeltoAttributeType"),
    Fault("get_identifier_info procedure", "VeltoAttributeType", skip=1),
    Fault("get_identifier_info procedure", "VeltoIdentifierHandleDelete", raises=False, leaked=1,
          stderr=DELETION_REPORT),
    Fault("get_exposed_identifiers", "VeltoIdentifierHandleCreateW"),
    Fault("get_exposed_identifiers", "VeltoValueCard"),
    Fault("get_exposed_identifiers", "VeltoSetOrdinalToNameW"),
    Fault("get_exposed_identifiers", "VeltoIdentifierHandleDelete", leaked=1, warning=DATA_WARNING),
    Fault("create_identifier", "VeltoIdentifierHandleCreateW"),
    Fault("create_procedure", "VeltoProcedureHandleCreateW"),
    Fault("create_procedure", "VeltoProcedureArgumentHandleCreate", skip=1),
    Fault("create_procedure", "VeltoAttributeType", skip=1),
    # The procedure handle it returns is never deleted, beside the argument handle the engine kept.
    Fault("create_procedure", "VeltoIdentifierHandleDelete", raises=False, leaked=2, stderr=DELETION_REPORT,
          warning=PROCEDURE_WARNING),
    # Clearing reports refused deletions and empties the map all the same.
    Fault("clear_identifier_info_map", "VeltoIdentifierHandleDelete", raises=False, leaked=1,
          stderr=DELETION_REPORT, warning=DATA_WARNING),
    Fault("clear_identifier_info_map", "VeltoProcedureHandleDelete", raises=False, leaked=1,
          stderr=PROCEDURE_DELETION_REPORT, warning=PROCEDURE_WARNING),
    # Attributes and procedures.
    Fault("add_attribute", "VeltoMeSetAttributeW"),
    Fault("get_attribute", "VeltoMeGetAttributeW"),
    Fault("get_attribute", "VeltoMeGetAttributeW", skip=1),
    Fault("get_attribute", "VeltoMeGetAttributeW", last_error_fails=True),
    Fault("data_version", "VeltoIdentifierHandleCreateW"),
    Fault("data_version", "VeltoValueCard"),
    Fault("data_version", "VeltoAttributeFlagsGet"),
    Fault("data_version", "VeltoAttributeType"),
    Fault("data_version", "VeltoAttributeStorage"),
    Fault("data_version", "VeltoIdentifierDataVersion"),
    Fault("identifier_empty", "VeltoIdentifierEmpty"),
    Fault("get_identifier_cardinality", "VeltoAttributeDimension"),
    Fault("run_procedure", "VeltoProcedureHandleCreateW"),
    Fault("run_procedure", "VeltoProcedureArgumentHandleCreate"),
    Fault("run_procedure", "VeltoAttributeType"),
    Fault("run_procedure", "VeltoIdentifierHandleDelete", raises=False, leaked=1, stderr=DELETION_REPORT),
    Fault("run_procedure", "VeltoProcedureRunW"),
    Fault("run_procedure", "VeltoProcedureRunW", last_error_fails=True),
]


def plain_name(exported: str) -> str:
    # Faults are kept per plain name; the wide forms end in "W".
    return exported[:-1] if exported.endswith("W") else exported


@pytest.mark.parametrize("fault", FAULTS, ids=[fault.id for fault in FAULTS])
def test_failing_entry_point(engine, open_model, leaks, capfd, fault):
    api = open_model(PROJECT)
    call = METHODS[fault.method](api, engine)
    capfd.readouterr()
    live_before = engine.live_handles()
    recorded_before = recorded_handles(api)
    calls_before = engine.call_count(fault.entry_point)

    assert engine.inject_fault(plain_name(fault.entry_point), skip=fault.skip, code=fault.code,
                               message="injected") == 1
    if fault.last_error_fails:
        assert engine.inject_fault("VeltoAPILastError") == 1
    if fault.raises:
        expected_type, expected_args = (ZivozIzException, NO_LAST_ERROR) if fault.last_error_fails else (
            VeltoException, INJECTED)
        with pytest.raises((VeltoException, ZivozIzException)) as raised:
            call()
        assert (type(raised.value), raised.value.args) == (expected_type, expected_args)
        del raised
    else:
        call()

    assert engine.call_count(fault.entry_point) > calls_before + fault.skip, "the fault was never reached"
    assert not engine.walk_mode()
    assert engine.live_handles() == live_before + recorded_handles(api) - recorded_before + fault.leaked
    assert capfd.readouterr().err == fault.stderr
    leaks.count = fault.leaked
    del api, call
    gc.collect()
    assert capfd.readouterr().err == fault.warning
