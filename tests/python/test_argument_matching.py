import pytest

from rezezez_ado import VeltoAPI, int_vector


@pytest.fixture
def api(engine):
    api = VeltoAPI("", "", False)
    yield api
    del api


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
