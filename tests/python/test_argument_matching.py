import pyarrow as pa
import pytest

from conftest import VELTO_API_METHODS
from rezezez_ado import VeltoAPI, int_vector

TABLE = pa.table({"i": ["a"], "p": [1.5]})

# Arguments that pass argument matching, per method.
VALID_ARGUMENTS = {
    "add_attribute": (1, "text", 1),
    "get_attribute": (1, 1),
    "create_procedure": ("proc",),
    "run_procedure": ("proc",),
    "create_identifier": ("p",),
    "data_version": ("p",),
    "get_value": ("p", int_vector([1])),
    "add_value": ("p", int_vector([1]), 1.5, {}),
    "get_set_values": ("s",),
    "add_set_values": ("s", ["a", "b"]),
    "get_values": ("p",),
    "get_values_dataframe_arrow": ("p", []),
    "get_multi_values_dataframe_arrow": (["p", "q"], [], True),
    "add_values_dataframe_arrow": ("p", TABLE, {}),
    "multi_add_values_dataframe_arrow": (TABLE, {}),
    "add_values": ("p", {("a",): 1.5}, {}),
    "identifier_empty": (1,),
    "get_identifier_cardinality": (1,),
    "get_exposed_identifiers": ("s",),
    "walk_model": (0, ""),
    "get_identifier_info": ("p", True),
    "clear_identifier_info_map": (),
}


@pytest.fixture
def api(engine):
    api = VeltoAPI("", "", False)
    yield api
    del api


def test_every_method_has_a_case():
    assert list(VALID_ARGUMENTS) == VELTO_API_METHODS


# The value and table methods, whose behaviour arrives later.
NOT_THERE_YET = VELTO_API_METHODS[VELTO_API_METHODS.index("get_value"):VELTO_API_METHODS.index("add_values") + 1]


@pytest.mark.parametrize("method", NOT_THERE_YET)
def test_method_not_there_yet_names_itself(api, method):
    arguments = VALID_ARGUMENTS[method]
    with pytest.raises(NotImplementedError) as raised:
        getattr(api, method)(*arguments)
    assert str(raised.value) == f"[{method}] not implemented yet"


@pytest.mark.parametrize("value", ["text", 2.5, 3, None, ["any", "object"]])
def test_add_value_takes_any_value(api, value):
    with pytest.raises(NotImplementedError):
        api.add_value("p", int_vector([1]), value, {})


@pytest.mark.parametrize("method, arguments", [
    ("get_value", ("p", [1])),  # a plain list is no int_vector
    ("add_value", ("p", (1,), 1.5, {})),
    ("add_value", ("p", int_vector([1]), 1.5, [])),
    ("create_identifier", (1,)),
    ("get_identifier_info", ("p",)),
    ("run_procedure", ("proc", 1)),  # procedure arguments are keywords only
    ("add_set_values", ("s", "ab")),
    ("get_multi_values_dataframe_arrow", ("p", [], True)),
    ("add_values", ("p", [], {})),
])
def test_arguments_that_do_not_match_are_refused_before_the_method_runs(api, method, arguments):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        getattr(api, method)(*arguments)
