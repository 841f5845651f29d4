import pytest

from conftest import ENGINE_DIR, ENGINE_V314_DIR, SAMPLE_PROJECT, run_python
from rezezez_ado import VeltoAPI, VeltoException, ZivozIzException

ENGINE_NOT_FOUND = ("[VeltoAPI] Engine library not found", 100)


@pytest.mark.parametrize("exception_type, module", [(VeltoException, "rezezez_ado"),
                                                    (ZivozIzException, "zivoziz")])
def test_exception_types_derive_from_exception_only(exception_type, module):
    assert exception_type.__module__ == module
    assert exception_type.__bases__ == (Exception,)
    assert not issubclass(VeltoException, ZivozIzException)
    assert not issubclass(ZivozIzException, VeltoException)


@pytest.mark.parametrize("exception_type", [VeltoException, ZivozIzException])
@pytest.mark.parametrize("args, text, code", [
    ((), "", None),
    (("m",), "m", None),
    (("m", 7), "m", 7),
    ((3.5, "seven", "extra"), "3.5", "seven"),
])
def test_str_is_the_message_and_code_the_second_argument(exception_type, args, text, code):
    error = exception_type(*args)
    assert (str(error), error.code, error.args) == (text, code, args)


@pytest.mark.parametrize("exception_type", [VeltoException, ZivozIzException])
def test_code_cannot_be_assigned(exception_type):
    error = exception_type("m", 7)
    with pytest.raises(AttributeError):
        error.code = 8
    with pytest.raises(AttributeError):
        del error.code
    assert error.code == 7


def test_str_and_code_fall_back_when_args_is_unusable():
    error = VeltoException("m", 7)
    error.args = ()
    assert (str(error), error.code) == ("", None)


@pytest.mark.parametrize("code, text, message", [
    (42, "boom", "Error code: 42, message: boom"),
    (-7, "negative", "Error code: -7, message: negative"),
    (5, "x" * 300, "Error code: 5, message: " + "x" * 255),
    (3, "é€", "Error code: 3, message: é€"),
])
def test_failing_open_raises_velto_exception_with_message_and_code(engine, code, text, message):
    engine.inject_fault("VeltoProjectOpen", code=code, message=text)
    with pytest.raises(VeltoException) as raised:
        try:
            VeltoAPI(str(ENGINE_V314_DIR), str(SAMPLE_PROJECT), False)
        except ZivozIzException:
            pytest.fail("a handler for ZivozIzException caught an engine error")
    assert type(raised.value) is VeltoException
    assert raised.value.args == (message, code)
    assert (str(raised.value), raised.value.code) == (message, code)


def test_missing_project_file_gives_the_engine_code_and_opens_nothing(engine, tmp_path):
    missing = tmp_path / "missing.json"
    with pytest.raises(VeltoException) as raised:
        VeltoAPI(str(ENGINE_V314_DIR), str(missing), False)
    message, code = raised.value.args
    assert code == 1  # the stand-in's "project file unreadable"
    assert message.startswith("Error code: 1, message: ") and "missing.json" in message
    assert engine.call_count("VeltoProjectClose") == 0


def test_unreadable_engine_error_gives_zivoziz_exception(engine):
    engine.inject_fault("VeltoProjectOpen", code=42, message="boom")
    engine.inject_fault("VeltoAPILastError")
    with pytest.raises(ZivozIzException) as raised:
        VeltoAPI(str(ENGINE_V314_DIR), str(SAMPLE_PROJECT), False)
    assert raised.value.args == ("[handle_error] Could not get error message", 100)


def test_other_native_errors_keep_their_python_types(engine):
    api = VeltoAPI("", "", False)
    with pytest.raises(TypeError, match=r"^\[multi_add_values_dataframe_arrow\] Expected a pyarrow.Table, got dict$"):
        api.multi_add_values_dataframe_arrow({}, {})
    with pytest.raises(TypeError):
        api.walk_model("0", "")


@pytest.mark.parametrize("directory", [
    "",
    str(ENGINE_DIR / "no-such-directory"),
    str(ENGINE_DIR / "v313uni"),
    "<empty directory>",
])
def test_no_3_14_engine_gives_zivoziz_exception(directory, tmp_path):
    if directory == "<empty directory>":
        directory = str(tmp_path)
    result = run_python("""
        import sys
        import rezezez_ado
        try:
            rezezez_ado.VeltoAPI(sys.argv[1], sys.argv[2], False)
        except rezezez_ado.ZivozIzException as error:
            print(repr(error.args))
    """, directory, str(SAMPLE_PROJECT))
    assert (result.returncode, result.stdout, result.stderr) == (0, repr(ENGINE_NOT_FOUND) + "\n", "")

