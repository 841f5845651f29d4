from dataclasses import dataclass

import pytest

from rezezez_ado import VeltoException, ZivozIzException

ACCEPTS_TEXT = 0x10

PROJECT = [{
    "name": "Model", "kind": "container",
    "children": [
        {"name": "Exposed", "kind": "set", "elements": []},
        {"name": "J", "kind": "set", "elements": ["x", "y", "z"]},
        {"name": "note", "kind": "string_parameter", "default": "unset"},
        {"name": "scale", "kind": "procedure", "arguments": [
            {"name": "factor", "storage": "double"},
            {"name": "count", "storage": "integer"},
            {"name": "extra", "storage": "double", "optional": True, "default": 1},
        ], "body": [{"op": "return", "argument": "count"}]},
        {"name": "pick", "kind": "procedure", "arguments": [
            {"name": "element", "storage": "integer", "range": "J", "flags": ACCEPTS_TEXT},
        ], "body": [{"op": "return", "argument": "element"}]},
        {"name": "label", "kind": "procedure", "arguments": [
            {"name": "text", "storage": "string", "flags": ACCEPTS_TEXT},
        ], "body": [{"op": "assign", "target": "note", "argument": "text"}, {"op": "return", "value": 7}]},
        {"name": "plain_label", "kind": "procedure", "arguments": [{"name": "text", "storage": "string"}],
         "body": []},
        {"name": "middle_optional", "kind": "procedure", "arguments": [
            {"name": "first", "storage": "integer"},
            {"name": "second", "storage": "integer", "optional": True, "default": 5},
            {"name": "third", "storage": "integer"},
        ], "body": [{"op": "return", "argument": "second"}]},
        {"name": "constant", "kind": "procedure", "body": [{"op": "return", "value": 42}]},
        {"name": "failing", "kind": "procedure",
         "body": [{"op": "fail", "code": 77, "message": "no solution"}]},
    ],
}]


@dataclass
class Runs:
    """The run returns `result` and the engine received exactly these type words and values."""
    result: int
    types: str
    values: str


@dataclass
class Refused:
    """The run raises `error` with these args before the engine is called."""
    error: type
    args: tuple


@dataclass
class EngineRefuses:
    """The engine receives these type words and values and fails with `code` (and `text`, when given)."""
    code: int
    types: str
    values: str
    text: str | None = None


@dataclass
class RuntimeErrorRaised:
    """A conversion or the interface refuses the call with RuntimeError; the engine is not called."""
    message: str


def invalid_type(procedure, position, expected, got):
    message = (f"[run_procedure] Invalid argument type for procedure {procedure} at pos {position}. "
               f"Expected type: {expected} but got {got}")
    return Refused(ZivozIzException, (message, 100))


class Label(str):
    pass


CASES = [
    ("float for double", "scale", {"factor": 1.5, "count": 3}, Runs(3, "1,2,0", "1.5,3,-")),
    ("all given", "scale", {"factor": 1.5, "count": 3, "extra": 2.5}, Runs(3, "1,2,129", "1.5,3,2.5")),
    ("int for double", "scale", {"factor": 3, "count": 3}, invalid_type("scale", 1, "Double", "int")),
    ("float for int", "scale", {"factor": 1.0, "count": 2.0}, invalid_type("scale", 2, "Int", "float")),
    ("str for double", "scale", {"factor": "1.5", "count": 1}, invalid_type("scale", 1, "Double", "str")),
    ("None for the optional", "scale", {"factor": 1.0, "count": 1, "extra": None},
     invalid_type("scale", 3, "Double", "NoneType")),
    ("bool for int", "scale", {"factor": 0.5, "count": True}, Runs(1, "1,2,0", "0.5,1,-")),
    ("minus one", "scale", {"factor": 0.5, "count": -1}, Runs(-1, "1,2,0", "0.5,-1,-")),
    ("lowest int", "scale", {"factor": 0.5, "count": -2**31}, Runs(-2**31, "1,2,0", "0.5,-2147483648,-")),
    ("2**40 for int", "scale", {"factor": 0.5, "count": 2**40}, RuntimeErrorRaised("^Unable to cast")),
    ("keyword names ignored", "scale", {"count": 2.0, "factor": 7}, Runs(7, "1,2,0", "2,7,-")),
    ("not enough", "scale", {"factor": 1.0},
     Refused(VeltoException, ("[run_procedure] Not enough arguments provided for procedure scale. "
                              "Expected at least 2 arguments.", 100))),
    ("too many", "scale", {"a": 1.0, "b": 2, "c": 3.0, "d": 4},
     Refused(VeltoException, ("[run_procedure] Too many arguments provided for procedure scale. "
                              "Expected at most 3 arguments.", 100))),
    ("too many for none", "constant", {"a": 1},
     Refused(VeltoException, ("[run_procedure] Too many arguments provided for procedure constant. "
                              "Expected at most 0 arguments.", 100))),
    # Only the order counts: "third" fills the optional second parameter, the third stays missing.
    ("required after an optional", "middle_optional", {"first": 1, "third": 3},
     EngineRefuses(30, "2,130,0", "1,3,-")),
    ("element by number", "pick", {"element": 2}, Runs(2, f"{ACCEPTS_TEXT | 2}", "2")),
    ("element by name", "pick", {"element": "z"}, Runs(3, f"{ACCEPTS_TEXT | 4}", '"z"')),
    ("element by a str subclass", "pick", {"element": Label("y")}, Runs(2, f"{ACCEPTS_TEXT | 4}", '"y"')),
    ("element as float", "pick", {"element": 2.0},
     invalid_type("pick", 1, "Element (integer element number or string)", "float")),
    ("unknown element name", "pick", {"element": "w"}, EngineRefuses(30, f"{ACCEPTS_TEXT | 4}", '"w"')),
    ("text", "label", {"text": "grüße €"}, Runs(7, f"{ACCEPTS_TEXT | 4}", '"grüße €"')),
    ("empty text", "label", {"text": ""}, Runs(7, f"{ACCEPTS_TEXT | 4}", '""')),
    ("int for text", "label", {"text": 1}, invalid_type("label", 1, "String", "int")),
    # A lone surrogate has no UTF-16 or UTF-32 form: the interpreter's encoding error names it.
    ("text with a lone surrogate", "label", {"text": "a\udfffb"},
     Refused(UnicodeEncodeError, ("utf-8", "a\udfffb", 1, 2, "surrogates not allowed"))),
    ("element name with a lone surrogate", "pick", {"element": "\ud800"},
     Refused(UnicodeEncodeError, ("utf-8", "\ud800", 0, 1, "surrogates not allowed"))),
    # Type word 4 alone: the interface refuses it before the engine.
    ("text for a parameter without flags", "plain_label", {"text": "a"},
     RuntimeErrorRaised("^ProcedureRun does not support Storage::String arguments. "
                        "Please use a Storage::Handle approach.$")),
    ("no arguments", "constant", {}, Runs(42, "", "")),
    ("failing procedure", "failing", {}, EngineRefuses(77, "", "", "no solution")),
    ("not a recorded name", "nosuch", {},
     Refused(ZivozIzException, ("[get_identifier_info] Identifier not found: nosuch", 100))),
]


def walked(open_model):
    """An API object over the project with its names recorded. Made inside each test, so that it
    is gone before the handle balance is checked."""
    api = open_model(PROJECT)
    api.walk_model(0, "Exposed")
    return api


@pytest.mark.parametrize("procedure, arguments, expected", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_run_procedure(engine, open_model, procedure, arguments, expected):
    api = walked(open_model)
    engine.log_clear()
    if isinstance(expected, (Runs, EngineRefuses)):
        if isinstance(expected, Runs):
            assert api.run_procedure(procedure, **arguments) == expected.result
        else:
            with pytest.raises(VeltoException) as raised:
                api.run_procedure(procedure, **arguments)
            assert raised.value.code == expected.code
            if expected.text is not None:
                message = f"Error code: {expected.code}, message: {expected.text}"
                assert raised.value.args == (message, expected.code)
        handle = api.get_identifier_info(procedure, False).procedure_handle
        assert engine.log_lines("VeltoProcedureRun") == [
            f"VeltoProcedureRun procedure={handle} types={expected.types} values={expected.values}"]
        return
    if isinstance(expected, Refused):
        with pytest.raises(expected.error) as raised:
            api.run_procedure(procedure, **arguments)
        assert type(raised.value) is expected.error
        assert raised.value.args == expected.args
    else:
        with pytest.raises(RuntimeError, match=expected.message):
            api.run_procedure(procedure, **arguments)
    assert engine.call_count("VeltoProcedureRunW") == 0
    # Whatever refused the run, the interpreter lock is held again and the object works.
    assert api.run_procedure("constant") == 42


def test_text_arrives_whole(engine, open_model):
    api = walked(open_model)
    assert api.run_procedure("label", text="grüße € ✓") == 7
    assert engine.read_back("note") == "=grüße € ✓\n"


def test_first_run_creates_the_procedure_handle_once(engine, open_model):
    api = walked(open_model)
    assert api.get_identifier_info("scale", False).procedure_handle == -1
    api.run_procedure("scale", factor=1.0, count=1)
    handle = api.get_identifier_info("scale", False).procedure_handle
    assert handle != -1
    api.run_procedure("scale", factor=1.0, count=2)
    assert api.get_identifier_info("scale", False).procedure_handle == handle
    assert engine.live_handles(2) == 1
