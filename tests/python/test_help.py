"""help() explains the module: every bound class and method has a docstring, and the methods of VeltoAPI
show their parameters by name. The names are positional-only: no call works by keyword that did not before."""
import pydoc
import re

import pytest

import rezezez_ado as r
from conftest import SAMPLE_PROJECT, VELTO_API_METHODS

# The parameters each method shows, after self.
PARAMETERS = {
    "__init__": ["engine_directory", "project", "extended_handle_flags"],
    "add_attribute": ["node", "value", "attribute"],
    "get_attribute": ["node", "attribute"],
    "create_procedure": ["name"],
    "run_procedure": ["name"],
    "create_identifier": ["name"],
    "data_version": ["name"],
    "get_value": ["name", "tuple"],
    "add_value": ["name", "tuple", "value", "options"],
    "get_set_values": ["set_name"],
    "add_set_values": ["set_name", "labels"],
    "get_values": ["name"],
    "get_values_dataframe_arrow": ["name", "unused"],
    "get_multi_values_dataframe_arrow": ["names", "unused", "write_defaults"],
    "add_values_dataframe_arrow": ["name", "table", "options"],
    "multi_add_values_dataframe_arrow": ["table", "options"],
    "add_values": ["name", "values", "options"],
    "identifier_empty": ["handle"],
    "get_identifier_cardinality": ["handle"],
    "get_exposed_identifiers": ["set_name"],
    "walk_model": ["node", "set_name"],
    "get_identifier_info": ["name", "create"],
    "clear_identifier_info_map": [],
}
FIELDS = ["me_handle", "me_type", "data_handle", "velto_type", "dimension", "flags", "storage_type",
          "procedure_handle", "procedure_args_types"]


def help_text(obj) -> str:
    return pydoc.render_doc(obj, renderer=pydoc.plaintext)


def test_every_method_is_in_the_table():
    assert list(PARAMETERS) == ["__init__", *VELTO_API_METHODS]


@pytest.mark.parametrize("method", PARAMETERS)
def test_help_of_a_method_names_its_parameters_and_says_what_it_does(method):
    doc = getattr(r.VeltoAPI, method).__doc__
    signature, blank, summary, *body = doc.splitlines()
    parameters = re.fullmatch(rf"{method}\(self: rezezez_ado\.VeltoAPI(.*)\) -> .+", signature).group(1)
    names = re.findall(r", (\*\*kwargs|\w+)(?=[:,]|$)", parameters)
    expected = PARAMETERS[method]
    # Positional-only: "/" after the last name.
    assert names == expected + (["**kwargs"] if method == "run_procedure" else [])
    assert parameters.endswith(", /" if method not in ("run_procedure", "clear_identifier_info_map") else "")
    assert (blank, summary.endswith(".")) == ("", True)
    # Each parameter is explained under Args, the section that runs to the next unindented line.
    section = "\n".join(body).partition("Args:\n")[2]
    section = re.split(r"\n(?=\S)", section)[0] if section else ""
    explained = re.findall(r"^    (\w+):", section, flags=re.MULTILINE)
    assert explained == expected
    assert signature in help_text(getattr(r.VeltoAPI, method))


@pytest.mark.parametrize("name", [
    "module", "VeltoAPI", "int_vector", "all_model_identifiers_map", "identifier_info", "VeltoException",
    "ZivozIzException", "VeltoException.code", "ZivozIzException.code", "VeltoException.__str__",
    *(f"identifier_info.{field}" for field in FIELDS),
])
def test_every_class_and_field_has_a_docstring(name):
    obj = r
    if name != "module":
        for part in name.split("."):
            obj = getattr(obj, part)
    doc = obj.__doc__
    assert doc and doc.strip() and not doc.startswith(("Initialize self", "Common base class"))
    assert doc.splitlines()[0] in help_text(obj)


def test_run_procedure_passes_a_keyword_called_name_to_the_procedure(engine, open_walked):
    api = open_walked(SAMPLE_PROJECT)
    api.add_values("p", {("a", "x"): 1.5}, {})
    assert api.run_procedure("Scale", name=10.0) == 1
    assert api.get_values("pd")[("a", "x")] == 15.0


# Every method called with the arguments of a working call, the last positional one given by its
# name instead.
KEYWORD_CALLS = {
    "add_attribute": ((18, "kg"), {"attribute": 6}),
    "get_attribute": ((18,), {"attribute": 6}),
    "create_procedure": ((), {"name": "SetP"}),
    "run_procedure": ((), {"name": "Scale"}),
    "create_identifier": ((), {"name": "p"}),
    "data_version": ((), {"name": "p"}),
    "get_value": (("p",), {"tuple": r.int_vector([1, 1])}),
    "add_value": (("p", r.int_vector([1, 1]), 2.5), {"options": {}}),
    "get_set_values": ((), {"set_name": "I"}),
    "add_set_values": (("ISub",), {"labels": ["a"]}),
    "get_values": ((), {"name": "p"}),
    "get_values_dataframe_arrow": (("p",), {"unused": []}),
    "get_multi_values_dataframe_arrow": ((["p", "pd"], []), {"write_defaults": True}),
    "add_values_dataframe_arrow": (("p",), {"table": None, "options": {}}),
    "multi_add_values_dataframe_arrow": ((), {"table": None, "options": {}}),
    "add_values": (("p", {}), {"options": {}}),
    "identifier_empty": ((), {"handle": 1}),
    "get_identifier_cardinality": ((), {"handle": 1}),
    "get_exposed_identifiers": ((), {"set_name": "Exposed"}),
    "walk_model": ((0,), {"set_name": "Exposed"}),
    "get_identifier_info": (("p",), {"create": True}),
}


def test_every_method_with_parameters_has_a_keyword_case():
    assert set(KEYWORD_CALLS) == {name for name, names in PARAMETERS.items() if names and name != "__init__"}


@pytest.mark.parametrize("method", KEYWORD_CALLS)
def test_parameters_are_refused_by_keyword(engine, open_walked, method):
    api = open_walked(SAMPLE_PROJECT)
    arguments, keywords = KEYWORD_CALLS[method]
    with pytest.raises(TypeError, match="incompatible function arguments"):
        getattr(api, method)(*arguments, **keywords)


def test_constructor_parameters_are_refused_by_keyword(api_args):
    engine_directory, project, flags = api_args
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        r.VeltoAPI(engine_directory, project, extended_handle_flags=flags)
