// Procedure entry points: handles, argument handles, and runs (plain and "asynchronous").
#include <vector>

#include "entry_support.h"
#include "procedure_runner.h"
#include "standin.h"

namespace standin {
namespace {

using text::Msg;

// Reports a bad argument under kBadArgument with the argument's and the procedure's names quoted,
// and passes on what fail returns; the bool callers compare that value with zero.
int argumentFailure(const Node* procedure, const Argument& argument, std::wstring_view problem) {
  return fail(Code::kBadArgument, Msg() << L"argument " << text::quoted(argument.name) << L" of procedure "
                                        << text::quoted(procedure->name) << L": " << problem);
}

// An argument's default, as a run that leaves it out gets it.
bool defaultValue(const Node* procedure, const Argument& argument, ArgumentValue& out) {
  // The value keeps the argument's declared storage, not the caller's type word, so later code
  // reads the field that storage selects.
  out.storage = argument.storage;
  const Constant& d = argument.defaultValue;
  // For an argument ranged over a set, the default is an element number: a text default is looked
  // up as a label, and any other kind gives element 0.
  if (argument.range != nullptr) {
    const int32_t element = d.kind == Constant::Kind::kText ? argument.range->set->labels->find(d.text) : 0;
    // A text default is checked against the set's current members, because the set can change
    // after the argument was declared. A label that is no longer a member fails the whole run.
    if (d.kind == Constant::Kind::kText && !argument.range->set->members.contains(element)) {
      return argumentFailure(
                 procedure, argument,
                 Msg() << L"its default " << text::quoted(d.text) << L" is no longer an element") != 0;
    }
    out.integer = element;
  } else if (argument.storage == 4) {
    out.text = d.text;
  } else if (argument.storage == 1) {
    // A real argument may carry an integer default, which is widened here: an integer default of 3
    // becomes 3.0.
    out.real = d.kind == Constant::Kind::kReal ? d.real : static_cast<double>(d.integer);
  } else {
    out.integer = d.integer;
  }
  return true;
}

// Reads one type word and one value per declared argument; logs what it read.
template <class C>
bool readArguments(const char* entryPoint, int procedureHandle, const Node* procedure, const int* types,
                   const EngineValueT<C>* values, std::vector<ArgumentValue>& out) {
  const auto& arguments = procedure->procedure->arguments;
  // With declared arguments, both arrays must be given before any entry is read; with none, null
  // arrays are accepted.
  const bool readable = arguments.empty() || (types != nullptr && values != nullptr);
  if (calllog::enabled()) {
    std::string typeList;
    std::string valueList;
    // The log loop reads the arrays only when they are readable, and the log line records "null"
    // otherwise. Logging therefore happens before the null checks below report the failure.
    for (size_t i = 0; readable && i < arguments.size(); ++i) {
      if (i > 0) typeList += ',', valueList += ',';
      typeList += text::number(static_cast<int64_t>(types[i]));
      // Only the low four bits of a type word select the storage: 0 means left out, 1 real, 2
      // integer and 4 text. Higher bits appear in the logged type list but are ignored.
      switch (types[i] & 0xF) {
        case 0:
          valueList += '-';
          break;
        case 1:
          valueList += text::number(values[i].real);
          break;
        case 2:
          valueList += text::number(values[i].integer);
          break;
        case 4:
          valueList += '"' + text::toUtf8(text::inputRecord(values[i].string)) + '"';
          break;
        default:
          valueList += '?';
          break;
      }
    }
    calllog::Line(entryPoint)
        .add("procedure", procedureHandle)
        .add("types", readable ? typeList : "null")
        .add("values", readable ? valueList : "null")
        .commit();
  }
  if (types == nullptr && !arguments.empty()) return nullArgument(L"argTypes") != 0;
  if (values == nullptr && !arguments.empty()) return nullArgument(L"args") != 0;
  // There is one value per declared argument, reset first so a reused vector keeps nothing from an
  // earlier call.
  out.assign(arguments.size(), ArgumentValue{});
  for (size_t i = 0; i < arguments.size(); ++i) {
    const Argument& argument = arguments[i];
    const int storage = types[i] & 0xF;
    ArgumentValue& value = out[i];
    // A left-out argument takes its default only when it is optional; a required argument that is
    // left out fails the run.
    if (storage == 0) {
      if (!argument.optional()) return argumentFailure(procedure, argument, L"it is required") != 0;
      if (!defaultValue(procedure, argument, value)) return false;
      continue;
    }
    value.storage = argument.storage;
    // A set-ranged argument accepts either an element number (storage 2) or a label (storage 4).
    // Both end as an integer element that must be a current member.
    if (argument.range != nullptr && (storage == 2 || storage == 4)) {
      const SetPart& range = *argument.range->set;
      const int64_t number =
          storage == 2 ? values[i].integer : range.labels->find(text::inputRecord(values[i].string));
      // The bounds check comes before the narrowing cast, so a number such as 2^32 + 5 is rejected
      // rather than wrapped to element 5. Zero and negative numbers are never accepted.
      if (number <= 0 || number > INT32_MAX || !range.members.contains(static_cast<int32_t>(number))) {
        return argumentFailure(procedure, argument,
                               Msg() << L"not an element of set " << text::quoted(argument.range->name)) != 0;
      }
      value.integer = number;
    } else if (argument.range == nullptr && storage == argument.storage) {
      if (storage == 1) value.real = values[i].real;
      if (storage == 2) value.integer = values[i].integer;
      if (storage == 4) value.text = text::inputRecord(values[i].string);
    } else {
      // The message names the storage wanted and the whole type word received, e.g. "it takes
      // storage 1, not the type word 2".
      return argumentFailure(procedure, argument,
                             Msg() << L"it takes storage " << argument.storage
                                   << (argument.range != nullptr ? L" (or 4, a label)" : L"")
                                   << L", not the type word " << types[i]) != 0;
    }
  }
  return true;
}

// kNotStarted means the handle or arguments were rejected and no run was counted; kFailed means
// the procedure ran and reported failure; kDone means it ran and produced a result.
enum class RunOutcome { kNotStarted, kFailed, kDone };

// Checks a run's arguments under the lock and runs it without; the handle counts the run.
template <class C>
RunOutcome run(const char* entryPoint, int procedure, const int* argTypes, const EngineValueT<C>* args,
               int& result) {
  Engine& e = engine();
  std::shared_ptr<Project> project;
  Node* node = nullptr;
  std::vector<ArgumentValue> values;
  {
    // Handle lookup, argument checks and the run count happen together under the lock, so a
    // concurrent delete sees the run.
    const EngineLock lock(e.mutex);
    Handle* handle = findHandle(e, procedure, HandleKind::kProcedure);
    if (handle == nullptr) return RunOutcome::kNotStarted;
    node = handle->node;
    if (!readArguments(entryPoint, procedure, node, argTypes, args, values)) return RunOutcome::kNotStarted;
    // Copying the shared project pointer keeps the project alive for the run, which happens after
    // the lock is released.
    project = e.project;
    // While this count is above zero, VeltoProcedureHandleDelete refuses the handle with kBusy.
    ++handle->runs;
  }
  // The procedure runs without the engine lock, so other entry points can proceed meanwhile.
  const bool ok = runProcedure(e, project, node, values, result);
  const EngineLock lock(e.mutex);
  // The handle is found again by its number rather than through the earlier pointer, and the
  // decrement is skipped if that number is gone from the map.
  const auto it = e.handles.find(procedure);
  if (it != e.handles.end()) --it->second.runs;
  return ok ? RunOutcome::kDone : RunOutcome::kFailed;
}

}  // namespace

// Issues a procedure handle for a compiled procedure named in the current project. argTypes must
// have room for one int per argument, because the count arrives through argCount only afterwards.
// Each entry is that argument's type word. Returns 0 when there is no current project or the name
// is unknown.
template <class C>
int VeltoProcedureHandleCreate(const C* name, int* procedure, int* argCount, int* argTypes) {
  if (name == nullptr) return nullArgument(L"name");
  if (procedure == nullptr) return nullArgument(L"procedure");
  if (argCount == nullptr) return nullArgument(L"argCount");
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Project* project = currentProject(e);
  if (project == nullptr) return 0;
  Node* node = findName(*project, text::input(name));
  if (node == nullptr) return 0;
  if (node->procedure == nullptr)
    return fail(Code::kWrongKind, Msg() << text::quoted(node->name) << L" is not a procedure");
  if (!node->compiled)
    return fail(Code::kNotCompiled, Msg()
                                        << L"procedure " << text::quoted(node->name) << L" is not compiled");
  const auto& arguments = node->procedure->arguments;
  // argTypes may be null only for a procedure without arguments.
  if (!arguments.empty() && argTypes == nullptr) return nullArgument(L"argTypes");
  Handle handle;
  handle.kind = HandleKind::kProcedure;
  handle.node = node;
  for (size_t i = 0; i < arguments.size(); ++i) argTypes[i] = arguments[i].word();
  *argCount = static_cast<int>(arguments.size());
  *procedure = e.addHandle(std::move(handle));
  return 1;
}

int VeltoProcedureHandleDelete(int procedure) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* handle = findHandle(e, procedure, HandleKind::kProcedure);
  if (handle == nullptr) return 0;
  if (handle->runs > 0) {
    return fail(Code::kBusy, Msg() << L"procedure " << text::quoted(handle->node->name)
                                   << L" is running on handle " << procedure);
  }
  e.handles.erase(procedure);
  return 1;
}

// Issues a handle for one argument by zero-based index; index 2 of a procedure with two arguments
// fails. An argument without a handle succeeds with 0 in argHandle.
int VeltoProcedureArgumentHandleCreate(int procedure, int argIndex, int* argHandle) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* handle = findHandle(e, procedure, HandleKind::kProcedure);
  if (handle == nullptr) return 0;
  if (argHandle == nullptr) return nullArgument(L"argHandle");
  const auto& arguments = handle->node->procedure->arguments;
  if (argIndex < 0 || static_cast<size_t>(argIndex) >= arguments.size()) {
    return fail(Code::kBadArgument, Msg() << L"procedure " << text::quoted(handle->node->name)
                                          << L" has no argument " << argIndex << L" (it has "
                                          << arguments.size() << L")");
  }
  const Argument& argument = arguments[static_cast<size_t>(argIndex)];
  if (!argument.hasHandle) {
    *argHandle = 0;
    return 1;
  }
  Handle created;
  // The new handle refers to the argument's identifier node, not to the procedure.
  created.node = argument.identifier;
  *argHandle = e.addHandle(std::move(created));
  return 1;
}

// Runs synchronously. result is written only when the run succeeds, so on failure the caller's
// value is untouched.
template <class C>
int VeltoProcedureRun(int procedure, int* argTypes, EngineValueT<C>* args, int* result) {
  if (result == nullptr) return nullArgument(L"result");
  int value = 0;
  if (run("VeltoProcedureRun", procedure, argTypes, args, value) != RunOutcome::kDone) return 0;
  *result = value;
  return 1;
}

// The run happens now, inside this call, and the request only records its outcome. A rejected
// handle or argument list makes no request. A run that fails still makes one, with status 0 and
// result 0, and the call returns 1.
template <class C>
int VeltoProcedureAsyncRunCreate(int procedure, int* argTypes, EngineValueT<C>* args, int* request) {
  if (request == nullptr) return nullArgument(L"request");
  int value = 0;
  const RunOutcome outcome = run("VeltoProcedureAsyncRunCreate", procedure, argTypes, args, value);
  if (outcome == RunOutcome::kNotStarted) return 0;  // a bad handle or bad arguments make no request
  const bool ok = outcome == RunOutcome::kDone;
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // If no project is current after the run, no request is made.
  if (currentProject(e) == nullptr) return 0;
  clearLastError();  // the request carries the outcome
  Handle handle;
  handle.kind = HandleKind::kAsyncRequest;
  handle.asyncStatus = ok ? 1 : 0;
  handle.asyncResult = ok ? value : 0;
  *request = e.addHandle(std::move(handle));
  return 1;
}

int VeltoProcedureAsyncRunDelete(int request) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  if (findHandle(e, request, HandleKind::kAsyncRequest) == nullptr) return 0;
  e.handles.erase(request);
  return 1;
}

// Reports what the request recorded: status 1 with the result for a successful run, or status 0
// with result 0 for a failed one.
int VeltoProcedureAsyncRunStatus(int request, int* status, int* result) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* handle = findHandle(e, request, HandleKind::kAsyncRequest);
  if (handle == nullptr) return 0;
  if (status == nullptr) return nullArgument(L"status");
  if (result == nullptr) return nullArgument(L"result");
  *status = handle->asyncStatus;
  *result = handle->asyncResult;
  return 1;
}

#define STANDIN_INSTANTIATE(C)                                            \
  template int VeltoProcedureHandleCreate<C>(const C*, int*, int*, int*); \
  template int VeltoProcedureRun<C>(int, int*, EngineValueT<C>*, int*);   \
  template int VeltoProcedureAsyncRunCreate<C>(int, int*, EngineValueT<C>*, int*);
STANDIN_INSTANTIATE(char)
STANDIN_INSTANTIATE(wchar_t)
#undef STANDIN_INSTANTIATE

}  // namespace standin
