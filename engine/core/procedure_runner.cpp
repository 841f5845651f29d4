/*
 * Executes a procedure's steps in order against a project held by shared pointer. Sleep, wait,
 * fail and return are handled without the engine lock on the step loop. Assign, empty and copy
 * each take the lock, check that the engine still holds the same project, and then change data
 * through data_ops. Wait releases the lock while blocked on the engine's signal counter, so it
 * re-checks the project after waking. Any failing step stops the run with the last error set.
 */
#include "procedure_runner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "data_ops.h"
#include "last_error.h"
#include "text.h"

namespace standin {
namespace {

using text::Msg;

bool projectGone(const Engine& e, const std::shared_ptr<Project>& project, const Node* procedure) {
  // The run's project is identified by pointer. After a close or reload, `e.project` differs even
  // if the old Project is still alive through the caller's shared pointer. Callers hold the engine
  // lock.
  if (e.project == project) return false;
  fail(Code::kProjectGone,
       Msg() << L"the project was closed while procedure " << data::nameOf(procedure) << L" ran");
  return true;
}

data::Datum datumOf(const Step& step, const Argument* argument, const std::vector<ArgumentValue>& arguments) {
  data::Datum datum;
  // Without an argument, the step's constant decides the kind. A constant of kind kNone falls to
  // the integer case with value 0.
  if (argument == nullptr) {
    switch (step.value.kind) {
      case Constant::Kind::kText:
        datum.kind = data::Datum::Kind::kText;
        datum.text = step.value.text;
        break;
      case Constant::Kind::kReal:
        datum.kind = data::Datum::Kind::kReal;
        datum.real = step.value.real;
        break;
      default:
        datum.kind = data::Datum::Kind::kInteger;
        datum.integer = step.value.integer;
        break;
    }
    return datum;
  }
  const ArgumentValue& value = arguments[static_cast<size_t>(step.argument)];
  // The range test comes first, because element arguments also have integer storage. Elements
  // carry their range's root so the assignment can resolve them against the shared label table.
  if (argument->range != nullptr) {
    datum.kind = data::Datum::Kind::kElement;
    datum.integer = value.integer;
    datum.elementRoot = argument->range->set->root;
  } else if (value.storage == 4) {
    datum.kind = data::Datum::Kind::kText;
    datum.text = value.text;
  } else if (value.storage == 1) {
    datum.kind = data::Datum::Kind::kReal;
    datum.real = value.real;
  } else {
    datum.kind = data::Datum::Kind::kInteger;
    datum.integer = value.integer;
  }
  return datum;
}

bool assignStep(Project& project, const Step& step, const Argument* argument,
                const std::vector<ArgumentValue>& arguments) {
  std::array<int32_t, kMaxDimension> tuple{};
  for (size_t p = 0; p < step.tuple.size(); ++p) {
    const Node* set = positionSet(step.target, static_cast<int>(p));
    const int32_t element = set->set->labels->find(step.tuple[p]);
    // For a set-like target, any label known to the root's table passes here. For an identifier,
    // the element must be a member of the position's set; a label unknown to the table gives 0,
    // which is never a member.
    const bool ok = isSetLike(step.target) ? element != 0 : set->set->members.contains(element);
    if (!ok) {
      // `fail` returns 0, so `!= 0` turns the failure into false after recording the error.
      return fail(Code::kBadElement, Msg() << text::quoted(step.tuple[p]) << L" is not an element of set "
                                           << data::nameOf(set)) != 0;
    }
    tuple[p] = element;
  }
  return data::assign(project, step.target, tuple.data(), datumOf(step, argument, arguments));
}

bool copyStep(Project& project, const Step& step, double scale) {
  std::vector<std::pair<std::array<int32_t, kMaxDimension>, double>> rows;
  const int sourceStorage = step.source->values->storage;
  const int dimension = dimensionOf(step.source);
  // Source rows are collected before the target is emptied, so a copy whose source and target are
  // the same node still sees its rows.
  step.source->values->rows->forEach([&](const int32_t* tuple, uint64_t bits) {
    std::array<int32_t, kMaxDimension> copy{};
    std::copy_n(tuple, dimension, copy.begin());
    double value = 0;
    // Storage 1 rows hold double bit patterns; other numeric storages hold a 64-bit integer, which
    // is converted to double.
    if (sourceStorage == 1) {
      std::memcpy(&value, &bits, sizeof value);
    } else {
      value = static_cast<double>(static_cast<int64_t>(bits));
    }
    rows.emplace_back(copy, value * scale);
  });
  // Target rows absent from the source are dropped, and every copied row is written as a real.
  if (!data::empty(project, step.target)) return false;
  for (const auto& [tuple, value] : rows) {
    data::Datum datum;
    datum.kind = data::Datum::Kind::kReal;
    datum.real = value;
    if (!data::assign(project, step.target, tuple.data(), datum)) return false;
  }
  return true;
}

bool returnStep(Engine& e, const Step& step, const Node* procedure,
                const std::vector<ArgumentValue>& arguments, int& result) {
  double value = static_cast<double>(step.value.integer);
  if (step.argument >= 0) {
    const ArgumentValue& argument = arguments[static_cast<size_t>(step.argument)];
    // Real arguments are rounded to the nearest integer, so 2.5 returns 3.
    value = argument.storage == 1 ? std::round(argument.real) : static_cast<double>(argument.integer);
  }
  // Written as a negated range test so NaN also fails. For example, 2147483648.0 is refused.
  if (!(value >= INT32_MIN && value <= INT32_MAX)) {
    // Another thread may rename the procedure meanwhile: read its name under the lock.
    const std::lock_guard lock(e.mutex);
    return fail(Code::kBadValue,
                Msg() << L"procedure " << data::nameOf(procedure) << L" cannot return " << value) != 0;
  }
  result = static_cast<int>(value);
  return true;
}

bool waitStep(Engine& e, const std::shared_ptr<Project>& project, const Node* procedure,
              int64_t milliseconds) {
  std::unique_lock lock(e.mutex);
  if (projectGone(e, project, procedure)) return false;
  // The counter is read under the lock, so a signal given after this point changes it and is not
  // missed. The predicate also ignores spurious wakeups.
  const uint64_t seen = e.signalCount;
  // `waiting` counts the threads blocked here and is visible to others under the lock.
  ++e.waiting;
  const bool signalled =
      e.signal.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return e.signalCount != seen; });
  --e.waiting;
  // The lock was released while waiting, so the project may have been replaced meanwhile.
  if (projectGone(e, project, procedure)) return false;
  if (!signalled) {
    return fail(Code::kWaitTimeout, Msg() << L"procedure " << data::nameOf(procedure)
                                          << L" had no signal within " << milliseconds << L" ms") != 0;
  }
  return true;
}

}  // namespace

bool runProcedure(Engine& e, const std::shared_ptr<Project>& project, Node* procedure,
                  const std::vector<ArgumentValue>& arguments, int& result) {
  // Result is 0 on every path that does not reach a successful return step.
  result = 0;
  const auto& definition = procedure->procedure->arguments;
  for (const Step& step : procedure->procedure->body) {
    // Only assign steps read `argument`; copy and return steps index the argument values
    // themselves.
    const Argument* argument = step.argument >= 0 ? &definition[static_cast<size_t>(step.argument)] : nullptr;
    switch (step.op) {
      case StepOp::kSleep:
        // Sleeping holds no lock, so other threads' calls continue.
        std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
        continue;
      case StepOp::kWait:
        if (!waitStep(e, project, procedure, step.milliseconds)) return false;
        continue;
      case StepOp::kFail:
        // The step's own code and message become the last error as they stand; the loader rejects
        // codes 0 and 100.
        setLastError(step.code, step.message);
        return false;
      case StepOp::kReturn:
        // A return step ends the run even if more steps follow. A body with no return step ends
        // with true and result 0.
        return returnStep(e, step, procedure, arguments, result);
      default:
        break;
    }
    // Each data step holds the lock only for itself, so other threads may change the project
    // between steps.
    const std::lock_guard lock(e.mutex);
    if (projectGone(e, project, procedure)) return false;
    bool ok = true;
    if (step.op == StepOp::kAssign) {
      ok = assignStep(*project, step, argument, arguments);
    } else if (step.op == StepOp::kEmpty) {
      ok = data::empty(*project, step.target);
    } else {
      // Copy steps land here: the loader produces no other op, and scale defaults to 1 when
      // neither `scale` nor `scale_argument` was given.
      double scale = step.scale;
      if (step.scaleArgument >= 0) {
        const ArgumentValue& value = arguments[static_cast<size_t>(step.scaleArgument)];
        scale = value.storage == 1 ? value.real : static_cast<double>(value.integer);
      }
      ok = copyStep(*project, step, scale);
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace standin
