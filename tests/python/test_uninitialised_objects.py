"""An object made by `Cls.__new__(Cls)` whose __init__ never ran is refused with TypeError by every
method and property of every class the module binds, and by every method taking it as an argument.
Each case runs in a fresh interpreter: the fault this guards against is a crash."""
import re

import pytest

import rezezez_ado as r
from conftest import ENGINE_V314_DIR, SAMPLE_PROJECT, VELTO_API_METHODS, run_python

# Each case's code sees `new(cls)` (an uninitialised instance of cls), `opened()` (a walked VeltoAPI
# on the sample project) and `info()` (an initialised identifier_info).
SCRIPT = """
    import copy, pickle, sys
    import rezezez_ado as r

    engine_dir, project, code = sys.argv[1:]
    new = lambda cls: cls.__new__(cls)

    def opened():
        api = r.VeltoAPI(engine_dir, project, False)
        api.walk_model(0, "Exposed")
        return api

    def info():
        return opened().get_identifier_info("p", False)

    try:
        result = eval(code)
    except Exception as error:
        print(f"{type(error).__name__}: {error}")
    else:
        print(f"returned {result if isinstance(result, bool) else type(result).__name__}")
"""

VECTOR = "r.int_vector"
MAP = "r.all_model_identifiers_map"
# Arguments of each bound method: valid for an initialised object, so that on an object that is not
# the call reaches the method.
CALLS = {
    "VeltoAPI": {
        "add_attribute": "18, 'kg', 6", "get_attribute": "18, 6", "create_procedure": "'SetP'",
        "run_procedure": "'SetP', value=2.5, col='y'", "create_identifier": "'p'", "data_version": "'p'",
        "get_value": "'p', r.int_vector([1, 1])", "add_value": "'p', r.int_vector([1, 1]), 2.5, {}",
        "get_set_values": "'I'", "add_set_values": "'ISub', ['a']", "get_values": "'p'",
        "get_values_dataframe_arrow": "'p', []", "get_multi_values_dataframe_arrow": "['p', 'pd'], [], True",
        "add_values_dataframe_arrow": "'p', __import__('pyarrow').table({'i': ['a'], 'j': ['x'], 'p': [1.0]}), {}",
        "multi_add_values_dataframe_arrow": "__import__('pyarrow').table({'i': ['a'], 'j': ['x'], 'p': [1.0]}), {}",
        "add_values": "'p', {('a', 'x'): 1.0}, {}", "identifier_empty": "72", "get_identifier_cardinality": "72",
        "get_exposed_identifiers": "'Exposed'", "walk_model": "0, 'Exposed'", "get_identifier_info": "'p', True",
        "clear_identifier_info_map": "",
    },
    "int_vector": {
        "append": "1", "clear": "", "count": "1", "extend": f"{VECTOR}([1])", "insert": "0, 1", "pop": "",
        "remove": "1", "__bool__": "", "__contains__": "1", "__delitem__": "0", "__eq__": f"{VECTOR}()",
        "__ne__": f"{VECTOR}()", "__getitem__": "0", "__iter__": "", "__len__": "", "__repr__": "",
        "__setitem__": "0, 1",
    },
    "all_model_identifiers_map": {
        "__bool__": "", "__contains__": "'p'", "__delitem__": "'p'", "__getitem__": "'p'", "__iter__": "",
        "__len__": "", "__setitem__": "'p', info()", "items": "", "keys": "", "values": "",
    },
    "KeysView": {"__len__": "", "__iter__": "", "__contains__": "'p'"},
    "ValuesView": {"__len__": "", "__iter__": ""},
    "ItemsView": {"__len__": "", "__iter__": ""},
}
# The other overloads of the vector's methods, and the module's methods that take a bound object.
MORE_CALLS = [
    f"new({VECTOR}).extend([1])",
    f"new({VECTOR}).pop(0)",
    f"new({VECTOR}).__getitem__(slice(0, 1))",
    f"new({VECTOR}).__setitem__(slice(0, 0), {VECTOR}())",
    f"new({VECTOR}).__delitem__(slice(0, 1))",
    f"{VECTOR}(new({VECTOR}))",
    f"{VECTOR}([1]) == new({VECTOR})",
    f"{VECTOR}([1]).extend(new({VECTOR}))",
    f"{VECTOR}([1]).__setitem__(slice(0, 1), new({VECTOR}))",
    f"{MAP}().__setitem__('p', new(r.identifier_info))",
    f"opened().get_value('p', new({VECTOR}))",
    f"opened().add_value('p', new({VECTOR}), 2.5, {{}})",
]
PROPERTIES = ["me_handle", "me_type", "data_handle", "velto_type", "dimension", "flags", "storage_type",
              "procedure_handle", "procedure_args_types"]
# pybind11's iterator classes, one per kind of iteration the containers offer.
ITERATORS = {
    "vector": f"iter({VECTOR}([1]))",
    "map": f"iter({MAP}())",
    "keys": f"iter({MAP}().keys())",
    "values": f"iter({MAP}().values())",
    "items": f"iter({MAP}().items())",
}


def case_id(code: str) -> str:
    return re.sub(r"\s+", "", code)[:70]


def uninitialised_cases():
    for cls, calls in CALLS.items():
        for method, arguments in calls.items():
            yield f"new(r.{cls}).{method}({arguments})"
    yield from MORE_CALLS
    for name in PROPERTIES:
        yield f"new(r.identifier_info).{name}"
    for make in ITERATORS.values():
        yield f"next(new(type({make})))"
        yield f"new(type({make})).__iter__()"


def run_case(code: str):
    result = run_python(SCRIPT, str(ENGINE_V314_DIR), str(SAMPLE_PROJECT), code)
    # A crash ends the interpreter with a signal (a negative status) and no line.
    assert result.returncode == 0, f"{code}: status {result.returncode}, stderr {result.stderr[-2000:]}"
    return result.stdout.strip()


@pytest.mark.parametrize("code", list(uninitialised_cases()), ids=case_id)
def test_an_object_never_initialised_is_refused(code):
    assert re.fullmatch(r"TypeError: (rezezez_ado\.\w+|iterator) object is not initialised "
                        r"\(made by __new__ without __init__\)", run_case(code))


@pytest.mark.parametrize("code, outcome", [
    ("pickle.dumps(new(r.VeltoAPI))", "TypeError: cannot pickle 'rezezez_ado.VeltoAPI' object"),
    (f"pickle.dumps(new({VECTOR}))", "TypeError: cannot pickle 'rezezez_ado.int_vector' object"),
    (f"copy.copy(new({MAP}))", "TypeError: cannot pickle 'rezezez_ado.all_model_identifiers_map' object"),
    ("copy.deepcopy(new(r.identifier_info))", "TypeError: cannot pickle 'rezezez_ado.identifier_info' object"),
    ("repr(new(r.VeltoAPI))", "returned str"),
    ("repr(new(r.identifier_info))", "returned str"),
    # The exception types are plain Python classes: made by __new__, they have empty args.
    ("(str(new(r.VeltoException)), new(r.VeltoException).code) == ('', None)", "returned True"),
    ("(str(new(r.ZivozIzException)), new(r.ZivozIzException).code) == ('', None)", "returned True"),
    # __init__ still makes it a working object.
    ("(lambda api: (api.__init__(engine_dir, project, False), api.walk_model(0, 'Exposed'), api.get_values('v'))"
     "[-1])(new(r.VeltoAPI))", "returned dict"),
    (f"(lambda v: (v.__init__([1, 2]), v.append(3), v)[-1])(new({VECTOR}))", "returned int_vector"),
    # A subclass whose __init__ uses the object before initialising it.
    ("type('Early', (r.int_vector,), {'__init__': lambda self: self.append(1)})()",
     "TypeError: Early object is not initialised (made by __new__ without __init__)"),
])
def test_other_paths_of_an_object_never_initialised_do_not_crash(code, outcome):
    assert run_case(code) == outcome


def test_objects_made_by_the_module_are_initialised(engine, open_walked):
    # Records and iterators handed out by reference count as initialised, as do the ones it owns.
    api = open_walked(SAMPLE_PROJECT)
    identifiers = r.all_model_identifiers_map()
    identifiers["p"] = api.get_identifier_info("p", True)
    assert identifiers["p"].storage_type == 1
    assert [(name, info.me_type) for name, info in identifiers.items()] == [("p", 10)]
    assert list(identifiers.keys()) == ["p"] and len(identifiers.values()) == 1
    assert list(api.get_identifier_info("SetP", True).procedure_args_types)[:1] == [1966081]
    assert list(r.int_vector([1, 2])[0:1]) == [1]


@pytest.mark.parametrize("cls, names", [
    (r.VeltoAPI, CALLS["VeltoAPI"]),
    (r.int_vector, CALLS["int_vector"]),
    (r.all_model_identifiers_map, CALLS["all_model_identifiers_map"]),
    (r.KeysView, CALLS["KeysView"]),
    (r.ValuesView, CALLS["ValuesView"]),
    (r.ItemsView, CALLS["ItemsView"]),
    (r.identifier_info, PROPERTIES),
])
def test_the_cases_cover_every_method_and_property(cls, names):
    # Left out: __init__, and pybind11's hook for other extension modules, which needs a capsule
    # holding a C++ type_info (nothing pure Python can make) and dereferences nothing.
    left_out = {"__init__", "_pybind11_conduit_v1_"}
    bound = {name for name, member in vars(cls).items()
             if name not in left_out and (callable(member) or isinstance(member, property))
             and not isinstance(member, type)}
    assert bound == set(names)


def test_the_methods_listed_are_the_module_s():
    assert list(CALLS["VeltoAPI"]) == VELTO_API_METHODS
