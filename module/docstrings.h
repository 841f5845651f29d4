// What help() shows for the module, its classes and their methods. pybind11 writes each method's
// signature above its text, so the texts start with what the method does.
#pragma once

namespace rezezez_ado::docs {

// The module's help text. The 100 it quotes is kModuleErrorCode from velto_exception.h, so this
// text must change if that constant does.
inline constexpr char module[] =
    R"doc(Drive the Velto modelling engine from Python: the native half of zivoziz.

Open a project with VeltoAPI(engine_directory, project, extended_handle_flags)
and call walk_model(0, set_name) before using identifier names. Data move as
single values (get_value, add_value), dictionaries (get_values, add_values) and
pyarrow tables (get_values_dataframe_arrow, add_values_dataframe_arrow, ...);
run_procedure runs a procedure. Most failures raise VeltoException (an engine
error; .code is the engine's code) or ZivozIzException (a check of this module;
.code is 100). Arguments that match no signature raise TypeError, and a few
conversions RuntimeError.)doc";

// ---------------------------------------------------------------------------------------------
// Classes and their fields

inline constexpr char int_vector[] =
    R"doc(A list of C++ ints: the tuples of get_value and add_value, and the results of add_set_values and create_procedure.

Made from any iterable of ints that fit 32 bits: int_vector([1, 2]), or
int_vector() for a scalar's tuple. It has the list operations, and compares
equal to another int_vector only (int_vector([1]) != [1]).)doc";

// Help text for the bound identifier_info_map_t, the unordered_map from wide names to
// identifier_info that the API object keeps as identifier_info_map.
inline constexpr char identifier_map[] =
    R"doc(A dictionary from identifier names (str) to identifier_info records.

It has the mapping operations; no method of the module returns one.)doc";

// The copy holds only ints and a vector, so it repeats handle numbers but owns none of them;
// deleting those handles stays the job of the object's map.
inline constexpr char identifier_info[] =
    R"doc(What the object knows about one identifier: a read-only copy made by VeltoAPI.get_identifier_info.

Not constructible from Python; later changes to the object's map do not reach
a copy.)doc";

// This -1 matches the field comment on identifier_info::me_handle for range or root sets recorded
// by the walk; for other records the struct's default is 0.
inline constexpr char me_handle[] =
    "Model-explorer node of the identifier (for get_attribute and add_attribute); "
    "-1 for a range set recorded without its node.";
// Codes 4, 11 and 100 here are kMeIndex, kMeElementParameter and kMeProcedure in engine_codes.h;
// keep this list in step with those constants.
inline constexpr char me_type[] =
    "Model-explorer node type: 1 set, 4 index, 10 parameter, 11 element parameter, 12 string parameter, "
    "20 variable, 30 type 51, 100 procedure.";
// -1 is the default of identifier_info::data_handle and also the value release_record_handles
// stores after deleting the handle.
inline constexpr char data_handle[] =
    "Identifier handle for data access, made by get_identifier_info(name, True); -1 for none.";
// The 0 is the struct's default for velto_type.
inline constexpr char velto_type[] = "Identifier type as the engine reports it; 0 until data_handle is made.";
// Mirrors the field comment in identifier_info.h: a count taken when the data handle was made, not
// the index count that get_identifier_cardinality returns.
inline constexpr char dimension[] =
    "Number of values the identifier had when data_handle was made "
    "(not refreshed; not its number of indices).";
// Bit 0x10 is the same read-only marker that the comment on identifier_info::flags names.
inline constexpr char flags[] =
    "Identifier flags; bit 0x10 marks a read-only set. 0 until data_handle is made.";
// The numbering follows kStorageDouble, kStorageInteger, kStorageBinary and kStorageString (1 to
// 4) in engine_codes.h.
inline constexpr char storage_type[] =
    "Storage of the values: 1 double, 2 integer, 3 binary, 4 string; 0 until data_handle is made.";
// -1 is the default of identifier_info::procedure_handle and the value release_record_handles
// stores after asking for deletion, which a running procedure can defer through ProcedureRunPin.
inline constexpr char procedure_handle[] =
    "Procedure handle, made by get_identifier_info(name, True) for a procedure; -1 for none.";
// The layout follows engine_codes.h: mask 0xF, flags mask 0xF0, optional flag 0x80, type shift 16.
// For example, word 0x1F0082 gives storage 2 (integer), the optional flag 0x80, and type 0x1F,
// which is 31, kElementValuedType.
inline constexpr char procedure_args_types[] =
    "int_vector with one word per procedure argument: storage in bits 0-3, "
    "flags in bits 4-7 (0x80 optional), the argument's identifier type from bit 16.";

// The quoted format is the one handle_error builds from APILastError. In C++, ZivozIzException
// derives from VeltoException, so a C++ catch of VeltoException also takes it; the separation
// stated here is between the two Python types.
inline constexpr char velto_exception[] =
    R"doc(An engine call failed: str() is "Error code: <code>, message: <engine text>", .code the engine's code.

Also raised with code 100 by two checks of the module (run_procedure's argument
count, walk_model's cycle check). args is (message, code). Neither this nor
ZivozIzException catches the other.)doc";

// Covers both sources of ZivozIzException shown in the module: the code-100 checks, such as the
// embedded-NUL refusal and the missing engine library, and handle_error failing to read the
// engine's error ("[handle_error] Could not get error message").
inline constexpr char zivoziz_exception[] =
    R"doc(A check of this module refused the call: str() is usually "[<operation>] <what>", .code is 100.

Also raised when the engine's error text cannot be read. Catch it as
rezezez_ado.ZivozIzException (it prints as zivoziz.ZivozIzException); args is
(message, code). Neither this nor VeltoException catches the other.)doc";

// The text for the message accessor of both Python exception types, whose args are (message, code)
// as velto_exception.h states.
inline constexpr char exception_str[] = "The message: str(args[0]), or \"\" when there is none.";
// args[1] is where VeltoException::code() lands; this text promises None when args has no second
// item.
inline constexpr char exception_code[] = "The error code: args[1], or None when there is none.";

// ---------------------------------------------------------------------------------------------
// VeltoAPI

inline constexpr char velto_api[] =
    R"doc(The engine and its open project, with the identifiers of the walked model.

One project per process: a second VeltoAPI that opens a project replaces the
first one's, whose recorded handles are then gone: its get_value, add_value,
data_version, get_set_values, add_set_values and run_procedure of names it had
used raise VeltoException (code 10) until clear_identifier_info_map() and
walk_model() record the new project. Deleting the object deletes the handles it
recorded and closes the project it opened; problems are reported on standard
error.)doc";

// Follows VeltoAPIBase's constructor: the engine directory is checked for NUL first, and the
// project path only when the directory is not empty. An empty directory sets no_project_opened, so
// the destructor neither closes a project nor resets the interface. 0x2048 and 0x48 are
// kExtendedHandleFlags and kPlainHandleFlags.
inline constexpr char init[] = R"doc(Find the engine and open a project.

Args:
    engine_directory: folder of the engine library, as UTF-8; an engine already
        loaded in the process is used first. "" opens no project: the engine's
        current project stays in use and is not closed; project is ignored.
    project: the project file to open.
    extended_handle_flags: True creates identifier handles with the extended
        flags 0x2048, False with 0x48.
Raises:
    ZivozIzException: no engine found ("[VeltoAPI] Engine library not found"),
        or a path it would use holds "\x00".
    VeltoException: the engine cannot open the project.)doc";

// The example reads me_handle from a record fetched with create False, which makes no engine
// handle.
inline constexpr char add_attribute[] = R"doc(Set an attribute of a model node to a text.

Args:
    node: model-explorer node, e.g. get_identifier_info(name, False).me_handle.
    value: the text.
    attribute: the attribute's id.
Raises:
    VeltoException: the engine refuses the node, the id or the text.)doc";

// Takes its node from the same source as add_attribute; "whole however long" promises that the
// text is not cut at a fixed buffer size.
inline constexpr char get_attribute[] =
    R"doc(Return the text of an attribute of a model node, whole however long.

Args:
    node: model-explorer node, e.g. get_identifier_info(name, False).me_handle.
    attribute: the attribute's id.
Returns:
    str: the attribute's text.
Raises:
    VeltoException: the engine refuses the node or the id.)doc";

// The limit of 32 is kMaxIndexPositions, which engine_codes.h also applies to procedure arguments.
// The map does not record this handle, so neither clear_identifier_info_map nor the destructor's
// loop over the map deletes it.
inline constexpr char create_procedure[] =
    R"doc(Create a new handle of a procedure and read its argument words.

Args:
    name: procedure name, looked up by the engine (no walk needed).
Returns:
    tuple[int, int_vector]: the handle, which the module never deletes (the
    object's destructor warns about it), and one word per argument (layout in
    identifier_info.procedure_args_types).
Raises:
    VeltoException: the engine knows no such procedure.
    ZivozIzException: the procedure has more than 32 arguments.)doc";

// Bound without pybind11's signature line, which this text gives.
inline constexpr char run_procedure[] =
    R"doc(run_procedure(self: rezezez_ado.VeltoAPI, name: str, /, **kwargs) -> int

Run a procedure and return its result; other Python threads run meanwhile.

Args:
    name: procedure name, known from walk_model.
    **kwargs: the procedure's arguments by keyword, in its order (their names
        play no part; positional ones raise TypeError): float for double
        parameters, int for integer ones, an int element number or a str label
        for element parameters, str for text. Trailing optional ones may be
        left out.
Returns:
    int: the procedure's result.
Raises:
    VeltoException: too few or too many arguments (code 100), a name that is
        no procedure, or the engine's failure of the run.
    ZivozIzException: a name not walked, or an argument of a wrong type or
        text the module refuses.
    UnicodeEncodeError: a str argument holding a lone surrogate; nothing runs.)doc";

// As with create_procedure, the map does not record this handle, so the destructor's loop over the
// map never deletes it. The warning meant is the destructor's "data handles were not deleted"
// line.
inline constexpr char create_identifier[] = R"doc(Create a new handle of an identifier.

Args:
    name: identifier name, looked up by the engine (no walk needed).
Returns:
    int: the handle, for identifier_empty and get_identifier_cardinality; the
    module never deletes it (the object's destructor warns about it).
Raises:
    VeltoException: the engine knows no such identifier.)doc";

// The name must have been walked, so an unknown name fails in the module before the engine is
// asked; a procedure name passes that lookup and is refused by the engine instead.
inline constexpr char data_version[] =
    R"doc(Return the data version of an identifier: it grows with every change of its data.

Args:
    name: identifier name, known from walk_model.
Returns:
    int: the version.
Raises:
    ZivozIzException: a name not walked.
    VeltoException: the engine refuses the identifier (e.g. a procedure).)doc";

// Errors split by source: a name missing from the map, a tuple of the wrong length or binary
// storage is refused by the module with code 100, while a tuple the engine refuses comes back
// through handle_error as VeltoException.
inline constexpr char get_value[] = R"doc(Return one value of an identifier.

Args:
    name: identifier name, known from walk_model.
    tuple: int_vector of element numbers, one per index; int_vector() for a
        scalar.
Returns:
    float for double storage, int (all 64 bits) for integer storage, str for
    text; for an element-valued identifier its label, or a datetime.datetime
    over a calendar ("" for no element). An element outside its index set reads
    as 0.0, 0 or "".
Raises:
    TypeError: a tuple that is no int_vector (a list or tuple).
    ZivozIzException: a name not walked, a tuple of the wrong length, or binary
        storage.
    VeltoException: the engine refuses the tuple.)doc";

// Every check listed under ZivozIzException runs before the identifier is emptied, so a refused
// value leaves the old data in place. The later error kinds come from pybind11 and Python
// conversions, not from the module's two exception types.
inline constexpr char add_value[] =
    R"doc(Store one value of an identifier, emptying the identifier first unless options say "update".

Args:
    name: identifier name, known from walk_model.
    tuple: int_vector of element numbers, one per index; int_vector() for a
        scalar. Each must be an element of its index's set.
    value: float, int or bool for double storage; int (64 bits) or float
        (truncated, 32 bits) for integer storage; str for text; for an
        element-valued identifier a label of its range set (never added), an
        element number as float, or a datetime.datetime over a calendar.
    options: {"update": True} keeps the other values; {} empties first.
Raises:
    TypeError: a tuple that is no int_vector (a list or tuple).
    ZivozIzException: a name not walked, a bad tuple, binary storage, or a value
        the identifier cannot hold; all found before anything is emptied.
    RuntimeError: a value of a kind this storage does not take ("std::get:
        wrong index for variant").
    AttributeError: a datetime.date for an identifier over a calendar
        ("'datetime.date' object has no attribute 'hour'").
    UnicodeEncodeError: a text holding a lone surrogate; nothing is changed.
    Exception: whatever the value's own __float__ or __index__ raises.)doc";

// An unwalked name fails in the module. A non-set that holds no values returns [] rather than
// raising, so this call alone does not tell a set from other identifiers.
inline constexpr char get_set_values[] = R"doc(Return the labels of a set, in set order.

Args:
    set_name: set name, known from walk_model.
Returns:
    list[str]: the labels; [] also for a name that is no set but holds no
    values.
Raises:
    ZivozIzException: a name not walked.
    VeltoException: a name that is no set and holds values (code 17).)doc";

// The label rules come from refuse_embedded_nuls (positions counted from 1) and kMaxElementName
// (255 wide units). They run before the set is emptied, but an engine refusal midway leaves the
// set partly rebuilt.
inline constexpr char add_set_values[] = R"doc(Empty a set, add labels to it and return their element numbers.

Emptying the set removes every value indexed over it.

Args:
    set_name: set name, known from walk_model.
    labels: the labels, added in order; a subset's labels that its superset
        lacks are added to the superset too.
Returns:
    int_vector: the element number of each label.
Raises:
    ZivozIzException: a name not walked, or a label holding "\x00", empty or
        longer than 255 characters (its position named); all found before the
        set is emptied.
    VeltoException: the engine refuses the set (e.g. read-only) or a label; the
        set was emptied and the labels added before stay.)doc";

// Key shape depends on the index count: two indices give ('a', 'b'), one index gives 'a', and a
// scalar gives (). Integer storage comes back as float here, unlike in get_value.
inline constexpr char get_values[] =
    R"doc(Return the values of an identifier as a dictionary from index tuples to values.

Args:
    name: identifier name, known from walk_model.
Returns:
    dict: keys are tuples of labels in index order (the label alone for one
    index, () for a scalar; datetime.datetime for a calendar index); values are
    float for numeric storage (integer too), str for text ("" as None), labels
    or datetime.datetime for element-valued identifiers.
Raises:
    ZivozIzException: a name or index not walked, an identifier without values
        (a set), or the engine fails the read.
    VeltoException: a name the engine does not know (code 11).)doc";

// The int32 columns used for integer storage are why a value beyond 32 bits is refused here, while
// get_value returns it whole.
inline constexpr char get_values_dataframe_arrow[] =
    R"doc(Return the values of an identifier as a pyarrow.Table.

Args:
    name: identifier name, known from walk_model.
    unused: not used; pass [].
Returns:
    pyarrow.Table: one column per index, then the identifier's; one row per
    value, in tuple order. Labels and texts come as utf8, calendar elements as
    timestamp[ms], numbers as float64 (int32 for integer and binary storage).
Raises:
    ZivozIzException: a name or index not walked, an identifier without values,
        an integer beyond 32 bits (read such with get_value or get_values), or
        the engine fails the read.
    VeltoException: a name the engine does not know (code 11).)doc";

// write_defaults has an effect only with two or more names, where rows are shared across
// identifiers. An empty list gives None rather than an empty table.
inline constexpr char get_multi_values_dataframe_arrow[] =
    R"doc(Return the values of identifiers over one index domain as one pyarrow.Table.

Args:
    names: identifier names, known from walk_model, sharing one index domain.
    unused: not used; pass [].
    write_defaults: with two or more names, a cell an identifier has no value
        for holds its default instead of null.
Returns:
    pyarrow.Table: the index columns, then one column per name in the order
    given (types as get_values_dataframe_arrow); None for no names.
Raises:
    ZivozIzException: as get_values_dataframe_arrow, or names over different
        index domains.)doc";

// extendType decides the fate of a label its index set lacks. With validationType "skip", a
// skipped column's identifier is still emptied unless update is set, so it can lose its data.
inline constexpr char add_values_dataframe_arrow[] =
    R"doc(Write a pyarrow.Table into the identifiers its columns name; name must be one of them.

Columns of indices give each row's tuple; every other column is an identifier
over those indices, emptied first unless options say "update".

Args:
    name: an identifier that must have a column (after "mapping").
    table: the pyarrow.Table.
    options: optional keys "mapping" ({column: identifier}), "extendType"
        ("extend", "filter" or "error": a label its set lacks is added, its row
        passed over, or refused), "validationType" ("skip" passes over the
        values of columns without a transfer; their identifiers are still
        emptied), "update" (bool).
Raises:
    TypeError: table is no pyarrow.Table.
    ZivozIzException: name has no column, a column or value is refused (a
        dictionary column: cast it to string), or the engine refuses rows
        ("[copyDataframeToVelto] error copying data ...").
    VeltoException: a column name the engine does not know (code 11).
    RuntimeError: a text for a numeric identifier that is no number, an option
        value of a wrong type, or another conversion.)doc";

// The same as add_values_dataframe_arrow without the name that must appear among the columns.
inline constexpr char multi_add_values_dataframe_arrow[] =
    R"doc(Write a pyarrow.Table into the identifiers its columns name.

Columns of indices give each row's tuple; every other column is an identifier
over those indices, emptied first unless options say "update".

Args:
    table: the pyarrow.Table.
    options: as for add_values_dataframe_arrow.
Raises:
    as add_values_dataframe_arrow.)doc";

// The value rules differ from add_value's: integer and binary storage take only ints within 32
// bits. A failure in a value's own __float__ or __index__ comes before emptying, so the old data
// survives it.
inline constexpr char add_values[] =
    R"doc(Write a dictionary from index tuples to values into an identifier, emptied first unless options say "update".

Args:
    name: identifier name, known from walk_model.
    values: {key: value}. A key is a tuple of labels in index order (the label
        alone for one index, () for a scalar; datetime.datetime for a calendar
        index). Values: int, float or bool for double storage; int within 32
        bits for integer and binary storage; str for text and labels.
    options: as for add_values_dataframe_arrow.
Raises:
    ZivozIzException: a name or index not walked, or a key or value refused.
    VeltoException: a name the engine does not know (code 11).
    RuntimeError: a value this storage does not take, or an option value of a
        wrong type.
    UnicodeEncodeError: a key label holding a lone surrogate.
    Exception: whatever a value's own __float__ or __index__ raises, before
        anything is emptied.)doc";

// Takes a raw handle, not a name, so no walk lookup happens; handles from create_identifier work
// as well as data_handle.
inline constexpr char identifier_empty[] = R"doc(Remove every value of an identifier.

Args:
    handle: identifier handle (identifier_info.data_handle, create_identifier).
Raises:
    VeltoException: the engine refuses the handle.)doc";

// Counts indices, which is the length an int_vector tuple must have for get_value; it is not the
// value count held in the dimension field.
inline constexpr char get_identifier_cardinality[] = R"doc(Return the number of indices of an identifier.

Args:
    handle: identifier handle (identifier_info.data_handle, create_identifier).
Returns:
    int: the number of indices (0 for a scalar), not the number of values.
Raises:
    VeltoException: the engine refuses the handle.)doc";

// Unlike get_set_values, this asks the engine by name directly, so it works before walk_model.
inline constexpr char get_exposed_identifiers[] =
    R"doc(Return the labels of a set by its name, in set order (no walk needed).

Args:
    set_name: set name, e.g. a set listing the identifiers to use.
Returns:
    list[str]: the labels.
Raises:
    VeltoException: the engine knows no such set.)doc";

// A record reset here while a procedure run holds its handle has its deletion deferred until that
// run ends (see ProcedureRunPin). The cycle error is a VeltoException with code 100, not a
// ZivozIzException.
inline constexpr char walk_model[] =
    R"doc(Record the identifiers of the model tree, so that their names can be used.

Args:
    node: model-explorer node to walk, 0 for root 0; roots 1 onwards are
        always walked too. Procedures' children are not.
    set_name: a set (it must exist) of identifier names whose records start
        afresh, their handles deleted, before the walk.
Raises:
    VeltoException: an unknown set or node, or one child listed twice under a
        parent (code 100, "[walk_model] Cycle detected in model tree: ...").)doc";

// With create True, the fields that otherwise keep the struct's defaults (data_handle -1,
// velto_type 0 and so on) are filled; "once" means a second call reuses the handle instead of
// making another.
inline constexpr char get_identifier_info[] =
    R"doc(Return a copy of the record the object keeps for an identifier.

Args:
    name: identifier name, known from walk_model.
    create: True makes the engine handle now (once) and fills data_handle,
        velto_type, dimension, flags and storage_type (procedure_handle and
        procedure_args_types for a procedure).
Returns:
    identifier_info: a copy, which later changes to the map do not reach.
Raises:
    ZivozIzException: a name not walked.
    VeltoException: the engine refuses to make the handle.)doc";

// A deletion refused here leaves its handle counted, so the destructor's count warning can follow.
// A procedure handle that a run still uses is deleted only when that run ends, through
// ProcedureRunPin.
inline constexpr char clear_identifier_info_map[] =
    R"doc(Delete the handles the object's map records and forget the walk.

Until the next walk_model, every call that looks a name up fails with
ZivozIzException "Identifier not found". A refused deletion is reported on
standard error.)doc";

}  // namespace rezezez_ado::docs
