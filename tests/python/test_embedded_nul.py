"""Texts holding a NUL would reach the engine cut at it: values, names, set labels, attribute texts,
procedure text arguments and the constructor's paths are refused before anything changes; labels
in tables and dictionaries keep their cleaning; a message quoting such a text shows the NUL as \\x00
and goes on past it."""
import pyarrow as pa
import pytest

from conftest import ENGINE_V314_DIR, SAMPLE_PROJECT, no_number, node_of, run_python
from rezezez_ado import VeltoAPI, ZivozIzException, int_vector

# What the refused calls could have changed.
WATCHED = ["s", "title", "p", "e", "I", "J", "ISub", "v", "w"]
COUNTED = ["VeltoIdentifierEmpty", "VeltoProcedureRun", "VeltoValueAssign", "VeltoValueAssignMulti",
           "VeltoMeSetAttributeW", "VeltoSetAddElementRecursiveW", "VeltoIdentifierDataVersion", "VeltoMeOpenRoot"]
# Records whose handles the refused calls would make on first use; made before the state is taken.
RECORDS = ["s", "title", "p", "e", "v", "i", "j", "SetP", "Slow"]
NODE_TEXT = 1


@pytest.fixture
def walked(open_walked):
    return lambda: open_walked(SAMPLE_PROJECT)


def state(engine):
    return ({name: engine.read_back(name) for name in WATCHED},
            {name: engine.call_count(name) for name in COUNTED}, engine.live_handles())


def stored_in(name: str) -> str:
    return f" holds an embedded null character and cannot be stored in identifier '{name}'"


def holds_nul(method: str, argument: str) -> str:
    return f"[{method}] {argument} holds an embedded null character"


def chunked(*chunks) -> pa.ChunkedArray:
    return pa.chunked_array([pa.array(chunk, pa.string()) for chunk in chunks])


def refused_cases():
    table = "[copyDataframeToVelto] Text on row "
    return [
        pytest.param(lambda api: api.add_value("s", int_vector([1]), "al\x00pha", {}),
                     "[add_value] Text" + stored_in("s"), id="add_value-inside"),
        pytest.param(lambda api: api.add_value("title", int_vector([]), "\x00", {"update": True}),
                     "[add_value] Text" + stored_in("title"), id="add_value-alone-update"),
        pytest.param(lambda api: api.add_value("s", int_vector([2]), "end\x00", {}),
                     "[add_value] Text" + stored_in("s"), id="add_value-at-the-end"),
        pytest.param(lambda api: api.add_values("s", {"a": "x", "b": "y\x00z"}, {}),
                     "[copyDictToDataFrame] Text on row 1" + stored_in("s"), id="add_values"),
        pytest.param(lambda api: api.add_values("title", {(): "\x00"}, {"update": True}),
                     "[copyDictToDataFrame] Text on row 0" + stored_in("title"), id="add_values-scalar-update"),
        pytest.param(lambda api: api.add_values_dataframe_arrow(
                         "s", pa.table({"i": ["a", "b"], "s": ["x", "y\x00"]}), {}),
                     table + "1 of column 's'" + stored_in("s"), id="table-utf8"),
        pytest.param(lambda api: api.add_values_dataframe_arrow(
                         "s", pa.table({"i": ["a", "b"], "s": pa.array(["\x00x", "y"], pa.large_string())}), {}),
                     table + "0 of column 's'" + stored_in("s"), id="table-large_utf8"),
        pytest.param(lambda api: api.add_values_dataframe_arrow(
                         "s", pa.table({"i": chunked(["a", "b"], ["c"]), "s": chunked(["x", None], ["z\x00"])}), {}),
                     table + "2 of column 's'" + stored_in("s"), id="table-later-chunk"),
        pytest.param(lambda api: api.multi_add_values_dataframe_arrow(
                         pa.table({"i": ["a"], "p2": [1.0], "text": ["\x00"]}),
                         {"mapping": {"p2": "v", "text": "s"}, "update": True}),
                     table + "0 of column 'text'" + stored_in("s"), id="table-mapped-update"),
        pytest.param(lambda api: api.run_procedure("SetP", value=2.5, col="y", note="a\x00b"),
                     "[run_procedure] Text argument for procedure SetP at pos 3 holds an embedded null character",
                     id="procedure-text"),
        pytest.param(lambda api: api.run_procedure("SetP", value=2.5, col="z\x00"),
                     "[run_procedure] Text argument for procedure SetP at pos 2 holds an embedded null character",
                     id="procedure-element-label"),
        # Names and other texts, each with the method and the argument.
        pytest.param(lambda api: api.add_attribute(node_of(api, "Model"), "kg\x00 per day", NODE_TEXT),
                     holds_nul("add_attribute", f"Text for attribute {NODE_TEXT}"), id="add_attribute"),
        pytest.param(lambda api: api.add_set_values("ISub", ["a", "b", "a\x00zz"]),
                     holds_nul("add_set_values", "Label at position 3"), id="add_set_values-label"),
        pytest.param(lambda api: api.add_set_values("ISub\x00", ["a"]),
                     holds_nul("add_set_values", "Set name"), id="add_set_values-set"),
        pytest.param(lambda api: api.create_identifier("p\x00 anything"),
                     holds_nul("create_identifier", "Identifier name"), id="create_identifier"),
        pytest.param(lambda api: api.create_procedure("Slow\x00"),
                     holds_nul("create_procedure", "Procedure name"), id="create_procedure"),
        pytest.param(lambda api: api.run_procedure("SetP\x00x", value=2.5, col="y"),
                     holds_nul("run_procedure", "Procedure name"), id="run_procedure"),
        pytest.param(lambda api: api.walk_model(0, "Exposed\x00x"),
                     holds_nul("walk_model", "Set name"), id="walk_model"),
        pytest.param(lambda api: api.get_exposed_identifiers("Exposed\x00"),
                     holds_nul("get_exposed_identifiers", "Set name"), id="get_exposed_identifiers"),
        pytest.param(lambda api: api.data_version("p\x00x"),
                     holds_nul("data_version", "Identifier name"), id="data_version"),
        pytest.param(lambda api: api.get_identifier_info("p\x00x", True),
                     holds_nul("get_identifier_info", "Identifier name"), id="get_identifier_info"),
        pytest.param(lambda api: api.get_value("p\x00x", int_vector([1, 1])),
                     holds_nul("get_value", "Identifier name"), id="get_value"),
        pytest.param(lambda api: api.add_value("title\x00x", int_vector([]), "t", {}),
                     holds_nul("add_value", "Identifier name"), id="add_value-name"),
        pytest.param(lambda api: api.get_set_values("I\x00"),
                     holds_nul("get_set_values", "Set name"), id="get_set_values"),
        pytest.param(lambda api: api.get_values("p\x00x"),
                     holds_nul("get_values", "Identifier name"), id="get_values"),
        pytest.param(lambda api: api.add_values("v\x00x", {"a": 1.0}, {}),
                     holds_nul("add_values", "Identifier name"), id="add_values-name"),
        pytest.param(lambda api: api.add_values("v", {"a": 1.0}, {"mapping": {"v": "w\x00x"}}),
                     holds_nul("add_values", "Identifier name mapped from v"), id="add_values-mapped-name"),
        pytest.param(lambda api: api.get_values_dataframe_arrow("p\x00x", []),
                     holds_nul("get_values_dataframe_arrow", "Identifier name"), id="get_values_dataframe_arrow"),
        pytest.param(lambda api: api.get_multi_values_dataframe_arrow(["p", "pd\x00x"], [], False),
                     holds_nul("get_multi_values_dataframe_arrow", "Identifier name at position 2"),
                     id="get_multi_values_dataframe_arrow"),
        pytest.param(lambda api: api.add_values_dataframe_arrow("v\x00", pa.table({"i": ["a"], "v\x00": [1.0]}), {}),
                     holds_nul("add_values_dataframe_arrow", "Identifier name"), id="table-name"),
        pytest.param(lambda api: api.multi_add_values_dataframe_arrow(pa.table({"i": ["a"], "v\x00x": [1.0]}), {}),
                     holds_nul("multi_add_values_dataframe_arrow", "Identifier name of column 2"),
                     id="table-column-name"),
        pytest.param(lambda api: api.multi_add_values_dataframe_arrow(
                         pa.table({"i": ["a"], "x": [1.0]}), {"mapping": {"x": "v\x00x"}}),
                     holds_nul("multi_add_values_dataframe_arrow", "Identifier name of column 2"),
                     id="table-mapped-name"),
    ]


@pytest.mark.parametrize("call, message", refused_cases())
def test_text_with_nul_is_refused_before_anything_changes(walked, engine, call, message):
    api = walked()
    for name in RECORDS:
        api.get_identifier_info(name, True)
    before = state(engine)
    with pytest.raises(ZivozIzException) as raised:
        call(api)
    assert raised.value.args == (message, 100)
    assert state(engine) == before


# A text that is no number is refused as the number conversion refuses it: RuntimeError, no code.
@pytest.mark.parametrize("call, message, error", [
    pytest.param(lambda api: api.add_values_dataframe_arrow(
                     "e", pa.table({"i": ["a"], "e": ["w\x00x"]}), {"extendType": "error"}),
                 "Element 'w\\x00x' not found in set J", ZivozIzException, id="table-value-label"),
    pytest.param(lambda api: api.add_values_dataframe_arrow(
                     "p", pa.table({"i": ["w\x00x"], "j": ["x"], "p": [1.0]}), {"extendType": "error"}),
                 "Element 'w\\x00x' not found in set I", ZivozIzException, id="table-index-label"),
    pytest.param(lambda api: api.add_values("e", {"a": "\x00w\x00"}, {"extendType": "error"}),
                 "Element '\\x00w\\x00' not found in set J", ZivozIzException, id="add_values-value-label"),
    pytest.param(lambda api: api.add_values("p", {("w\x00x", "x"): 1.0}, {"extendType": "error"}),
                 "Element 'w\\x00x' not found in set I", ZivozIzException, id="add_values-key-label"),
    pytest.param(lambda api: api.add_values_dataframe_arrow("p", pa.table({"i": ["a"], "j": ["x"], "p": ["1\x005"]}), {}),
                 no_number("1\\x005", 0, "p", "p"), RuntimeError, id="number-text-double"),
    pytest.param(lambda api: api.add_values_dataframe_arrow("q", pa.table({"i": ["a"], "j": ["x"], "q": ["1\x005"]}), {}),
                 no_number("1\\x005", 0, "q", "q", "int"), RuntimeError, id="number-text-int"),
    pytest.param(lambda api: api.multi_add_values_dataframe_arrow(
                     pa.table({"i": ["a"], "j": ["x"], "p\x00": ["\x00"]}), {"mapping": {"p\x00": "p"}}),
                 no_number("\\x00", 0, "p\\x00", "p"), RuntimeError, id="number-text-mapped-column"),
])
def test_a_message_quoting_a_text_with_nul_reaches_python_whole(walked, call, message, error):
    api = walked()
    with pytest.raises(error) as raised:
        call(api)
    assert str(raised.value) == message
    if error is ZivozIzException:
        assert raised.value.code == 100


def test_a_nul_outside_a_sliced_chunk_is_no_row_of_it(walked, engine):
    # A sliced chunk starts inside its buffer: the NUL of the row before the slice is no row of it.
    values = pa.array(["\x00", "x", "y"], pa.string()).slice(1)
    api = walked()
    api.add_values_dataframe_arrow("s", pa.table({"i": ["a", "b"], "s": values}), {})
    assert engine.read_back("s") == "a=x\nb=y\n"


def test_texts_without_nul_and_labels_with_one_are_written(walked, engine):
    api = walked()
    api.add_values_dataframe_arrow("s", pa.table({"i": ["a", "b\x00"], "s": ["x", "y"]}), {})
    # The label is cleaned as ever: its NUL becomes a blank, and the new element is added.
    assert engine.read_back("s") == "a=x\nb =y\n"


@pytest.mark.parametrize("directory, project, message", [
    pytest.param(f"{ENGINE_V314_DIR}\x00/elsewhere", str(SAMPLE_PROJECT), "Engine directory", id="engine-directory"),
    pytest.param(str(ENGINE_V314_DIR), f"{SAMPLE_PROJECT}\x00.old", "Project path", id="project"),
    pytest.param(f"\x00{ENGINE_V314_DIR}", "\x00", "Engine directory", id="both"),
])
def test_constructor_refuses_a_path_with_nul_before_the_engine_is_looked_for(directory, project, message):
    # A fresh process: the engine library must not even be loaded.
    result = run_python("""
        import sys
        import pyarrow
        from rezezez_ado import VeltoAPI, ZivozIzException
        try:
            VeltoAPI(*(text.replace("<NUL>", chr(0)) for text in sys.argv[1:]), False)
        except ZivozIzException as error:
            print(repr(error.args))
        with open("/proc/self/maps") as maps:
            print("engine loaded" if "libvelto3" in maps.read() else "no engine")
    """, directory.replace("\x00", "<NUL>"), project.replace("\x00", "<NUL>"))
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        repr((f"[VeltoAPI] {message} holds an embedded null character", 100)), "no engine"]


def test_without_an_engine_directory_the_project_path_is_not_looked_at(engine):
    engine.open_project(SAMPLE_PROJECT)
    api = VeltoAPI("", "\x00", False)
    api.walk_model(0, "Exposed")
    assert api.get_exposed_identifiers("Exposed") == ["p", "q", "s", "e"]
