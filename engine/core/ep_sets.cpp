// Set entry points: elements by label, number and ordinal, adding and removing them, and the
// calendar conversions between elements and dates.
#include <string_view>
#include <type_traits>
#include <vector>

#include "data_ops.h"
#include "dates.h"
#include "entry_support.h"
#include "standin.h"

namespace standin {
namespace {

using text::Msg;

// Reports kBadElement for a number that is not a member of the named set, and passes on fail's
// return.
int notAnElement(const Node* set, int64_t element) {
  return fail(Code::kBadElement,
              Msg() << L"element " << element << L" is not an element of set " << data::nameOf(set));
}

// Ordinals run from 1 to the member count, so a set of 3 members accepts 1, 2 and 3.
int badOrdinal(const Node* set, int ordinal) {
  return fail(Code::kBadElement, Msg() << L"ordinal " << ordinal << L" is outside set " << data::nameOf(set)
                                       << L" (1 to " << set->set->members.size() << L")");
}

// The label of a caller's name, checked for length.
template <class C>
bool labelOf(const C* name, std::wstring& label) {
  if (name == nullptr) return nullArgument(L"name") != 0;
  label = text::input(name);
  return data::checkLabel(label);
}

// The same without a copy of a wide name: the view is the caller's text, or `storage` for a narrow
// one.
template <class C>
bool labelOf(const C* name, std::wstring& storage, std::wstring_view& label) {
  if (name == nullptr) return nullArgument(L"name") != 0;
  if constexpr (std::is_same_v<C, wchar_t>) {
    label = std::wstring_view(name);
  } else {
    storage = text::input(name);
    label = storage;
  }
  return data::checkLabel(label);
}

// Whether `element` can join `set` (and, when recursive, the sets above): checked before any change.
bool canAdd(const Node* set, int32_t element, bool recursive) {
  // The element must already be known to the set's labels; otherwise the error names the root set.
  if (!set->set->labels->known(element)) return notAnElement(set->set->root, element) != 0;
  // Without recursion the loop visits only set itself. With recursion it climbs through the
  // supersets and stops at the first one that already has the element.
  for (const Node* s = set; s != nullptr; s = recursive ? s->set->superset : nullptr) {
    if (s->set->members.contains(element)) return true;
    // A read-only set that lacks the element stops the add before anything changes.
    if (s->set->readOnly)
      return fail(Code::kReadOnly, Msg() << L"set " << data::nameOf(s) << L" is read-only") != 0;
    // A non-recursive add does not reach the superset, so the element must already be a member
    // there.
    if (!recursive && s->set->superset != nullptr && !s->set->superset->set->members.contains(element)) {
      return fail(Code::kBadElement, Msg() << L"element " << static_cast<int64_t>(element)
                                           << L" is not an element of " << data::nameOf(s->set->superset)
                                           << L", the superset of " << data::nameOf(s)) != 0;
    }
  }
  return true;
}

// Checks every element before adding any, so one rejected element leaves the set unchanged. A
// count of 0 succeeds before the null check, so elements may then be null.
int addMulti(int setHandleNumber, int count, const int* elements, bool recursive) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* set = setHandle(e, setHandleNumber);
  if (set == nullptr) return 0;
  if (count < 0) return negativeCount(L"count", count);
  if (count == 0) return 1;
  if (elements == nullptr) return nullArgument(L"elements");
  for (int i = 0; i < count; ++i) {
    if (!canAdd(set, elements[i], recursive)) return 0;
  }
  for (int i = 0; i < count; ++i) data::addMember(*e.project, set, elements[i], recursive);
  return 1;
}

template <class C>
int addByName(int setHandleNumber, const C* name, int* element, bool recursive) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* set = setHandle(e, setHandleNumber);
  if (set == nullptr) return 0;
  std::wstring label;
  if (!labelOf(name, label)) return 0;
  if (element == nullptr) return nullArgument(L"element");
  // A label that already names a member is returned at once with nothing changed; a 0 from find is
  // treated as no element.
  int32_t found = set->set->labels->find(label);
  if (found != 0 && set->set->members.contains(found)) {
    *element = found;
    return 1;
  }
  // Recursive adds, and adds to sets without a superset, go through elementOf with creation
  // allowed. A negative result is its failure.
  if (recursive || set->set->superset == nullptr) {
    found = data::elementOf(*e.project, set, label, true);
    if (found < 0) return 0;
  } else {
    // Otherwise the label must already name an element of the direct superset, and only this set
    // gains that element.
    if (found == 0 || !set->set->superset->set->members.contains(found)) {
      return fail(Code::kBadElement, Msg() << text::quoted(label) << L" is not an element of "
                                           << data::nameOf(set->set->superset) << L", the superset of "
                                           << data::nameOf(set));
    }
    if (!data::addMember(*e.project, set, found, false)) return 0;
  }
  *element = found;
  return 1;
}

// The calendar a handle's set belongs to; 17 otherwise.
Node* calendarHandle(Engine& e, int handle, Node*& set) {
  Node* node = handleNode(e, handle);
  if (node == nullptr) return nullptr;
  Node* calendar = calendarOf(node);
  if (calendar == nullptr) {
    fail(Code::kWrongKind, Msg() << data::nameOf(node) << L" is not a calendar");
    return nullptr;
  }
  set = setOf(node);
  return calendar;
}

}  // namespace

// Finds the element for a label or, when allowCreate is non-zero, creates it. created is 1 only
// when the result is non-zero and the label was not a member before the call.
template <class C>
int VeltoSetElementNumber(int set, const C* name, int allowCreate, int* element, int* created) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  std::wstring storage;
  std::wstring_view label;
  if (!labelOf(name, storage, label)) return 0;
  if (element == nullptr) return nullArgument(L"element");
  if (created == nullptr) return nullArgument(L"created");
  const int32_t before = target->set->labels->find(label);
  const bool wasMember = target->set->members.contains(before);
  if (before != 0 && wasMember) {
    // A member is what elementOf would give without a change: spare it the second look-up.
    *element = before;
    *created = 0;
    return 1;
  }
  // A result of 0 still succeeds, with element 0 and created 0.
  const int32_t found = data::elementOf(*e.project, target, label, allowCreate != 0);
  if (found < 0) {
    // After a read-only failure, element is set to 0; other failures leave it as it was.
    if (lastErrorCode() == static_cast<int>(Code::kReadOnly)) *element = 0;
    return 0;
  }
  *element = found;
  *created = found != 0 && !wasMember ? 1 : 0;
  return 1;
}

template <class C>
int VeltoSetAddElement(int set, const C* name, int* element) {
  return addByName(set, name, element, false);
}

int VeltoSetAddElementMulti(int set, int count, int* elements) {
  return addMulti(set, count, elements, false);
}

template <class C>
int VeltoSetAddElementRecursive(int set, const C* name, int* element) {
  return addByName(set, name, element, true);
}

int VeltoSetAddElementRecursiveMulti(int set, int count, int* elements) {
  if (calllog::enabled())
    calllog::Line("VeltoSetAddElementRecursiveMulti").add("set", set).add("count", count).commit();
  return addMulti(set, count, elements, true);
}

int VeltoSetDeleteElement(int set, int element) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  return data::removeMember(*e.project, target, element) ? 1 : 0;
}

// Validates the whole list before removing anything: each element must be a member and must pass
// checkMembership.
int VeltoSetDeleteElementMulti(int set, int count, int* elements) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  if (count < 0) return negativeCount(L"count", count);
  if (count == 0) return 1;
  if (elements == nullptr) return nullArgument(L"elements");
  for (int i = 0; i < count; ++i) {
    if (!target->set->members.contains(elements[i])) return notAnElement(target, elements[i]);
    if (!data::checkMembership(target, elements[i], 0)) return 0;
  }
  // Membership is checked again because the list may repeat an element. For {5, 5}, the first pass
  // accepts both entries, and this pass removes 5 once and skips the second.
  for (int i = 0; i < count; ++i) {
    if (target->set->members.contains(elements[i])) data::removeMember(*e.project, target, elements[i]);
  }
  return 1;
}

template <class C>
int VeltoSetRenameElement(int set, int element, const C* newName) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  if (!target->set->members.contains(element)) return notAnElement(target, element);
  std::wstring label;
  if (!labelOf(newName, label)) return 0;
  // The new label is written to the root set's label table, and a read-only flag on either this
  // set or its root blocks the rename.
  Node* root = target->set->root;
  if (target->set->readOnly || root->set->readOnly) {
    return fail(Code::kReadOnly, Msg() << L"set " << data::nameOf(root) << L" is read-only");
  }
  const int32_t holder = root->set->labels->find(label);
  // Renaming to the label the element already has succeeds without a change; a label held by
  // another element fails.
  if (holder == element) return 1;
  if (holder != 0) {
    return fail(Code::kBadLabel, Msg() << L"the label " << text::quoted(label) << L" already names element "
                                       << holder << L" of set " << data::nameOf(root));
  }
  root->set->labels->rename(element, label);
  // The root's data version is raised to mark that its labels changed.
  ++root->dataVersion;
  return 1;
}

int VeltoSetElementToOrdinal(int set, int element, int* ordinal) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  if (ordinal == nullptr) return nullArgument(L"ordinal");
  if (!target->set->members.contains(element)) return notAnElement(target, element);
  *ordinal = target->set->members.ordinalOf(element);
  return 1;
}

template <class C>
int VeltoSetElementToName(int set, int element, EngineValueT<C>* name) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  if (name == nullptr) return nullArgument(L"name");
  if (!target->set->members.contains(element)) return notAnElement(target, element);
  return writeText(&name->string, target->set->labels->label(element), L"name");
}

int VeltoSetOrdinalToElement(int set, int ordinal, int* element) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  if (element == nullptr) return nullArgument(L"element");
  // Ordinals are 1-based: for a set of 3 members, 0 and 4 are rejected.
  if (ordinal < 1 || ordinal > target->set->members.size()) return badOrdinal(target, ordinal);
  *element = target->set->members.at(ordinal);
  return 1;
}

template <class C>
int VeltoSetOrdinalToName(int set, int ordinal, EngineValueT<C>* name) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  if (name == nullptr) return nullArgument(L"name");
  if (ordinal < 1 || ordinal > target->set->members.size()) return badOrdinal(target, ordinal);
  return writeText(&name->string, target->set->labels->label(target->set->members.at(ordinal)), L"name");
}

template <class C>
int VeltoSetNameToElement(int set, const C* name, int* element) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  std::wstring storage;
  std::wstring_view label;
  if (!labelOf(name, storage, label)) return 0;
  if (element == nullptr) return nullArgument(L"element");
  const int32_t found = target->set->labels->find(label);
  *element = target->set->members.contains(found) ? found : 0;
  return 1;
}

template <class C>
int VeltoSetNameToOrdinal(int set, const C* name, int* ordinal) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* target = setHandle(e, set);
  if (target == nullptr) return 0;
  std::wstring label;
  if (!labelOf(name, label)) return 0;
  if (ordinal == nullptr) return nullArgument(L"ordinal");
  *ordinal = target->set->members.ordinalOf(target->set->labels->find(label));
  return 1;
}

// Checks only the set handle and the tuple pointer; compound is ignored and tuple is not written.
int VeltoSetCompoundToTuple(int set, int compound, int* tuple) {
  (void)compound;
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  if (setHandle(e, set) == nullptr) return 0;
  return tuple != nullptr ? 1 : nullArgument(L"tuple");
}

namespace {
// Shared by the three tuple-to-compound entry points. Once the checks pass, it reports compound 0
// for every tuple.
int compoundOf(int set, const int* tuple, int* compound) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  if (setHandle(e, set) == nullptr) return 0;
  if (tuple == nullptr) return nullArgument(L"tuple");
  if (compound == nullptr) return nullArgument(L"compound");
  *compound = 0;
  return 1;
}
}  // namespace

int VeltoSetTupleToCompound(int set, int* tuple, int* compound) { return compoundOf(set, tuple, compound); }

int VeltoSetAddTupleToCompound(int set, int* tuple, int* compound) {
  return compoundOf(set, tuple, compound);
}

int VeltoSetAddTupleToCompoundRecursive(int set, int* tuple, int* compound) {
  return compoundOf(set, tuple, compound);
}

// Returns 1 or 0 rather than a status, so a bad handle and a non-calendar set both give 0.
int VeltoSetIsCalendar(int set) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, set);
  // An index stands for its set, as in every set operation.
  return node != nullptr && setOf(node) != nullptr && setOf(node)->kind == NodeKind::kCalendar ? 1 : 0;
}

int VeltoSetElementToDate(int calendar, int element, int* year, int* month, int* day, int* hour, int* minute,
                          int* second) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* set = nullptr;
  Node* root = calendarHandle(e, calendar, set);
  if (root == nullptr) return 0;
  if (year == nullptr || month == nullptr || day == nullptr || hour == nullptr || minute == nullptr ||
      second == nullptr) {
    return nullArgument(L"year, month, day, hour, minute or second");
  }
  if (!set->set->members.contains(element)) return notAnElement(set, element);
  const CalendarGrid& grid = *root->set->calendar;
  // Element numbers count grid steps in seconds from the calendar's start. With step 3600, element
  // 3 is begin + 2 × 3600, two hours after element 1.
  const dates::DateTime date = dates::fromSeconds(grid.begin + static_cast<int64_t>(element - 1) * grid.step);
  *year = date.year;
  *month = date.month;
  *day = date.day;
  *hour = date.hour;
  *minute = date.minute;
  *second = date.second;
  return 1;
}

int VeltoSetDateToElement(int calendar, int year, int month, int day, int hour, int minute, int second,
                          int* element) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* set = nullptr;
  Node* root = calendarHandle(e, calendar, set);
  if (root == nullptr) return 0;
  if (element == nullptr) return nullArgument(L"element");
  const dates::DateTime date{year, month, day, hour, minute, second};
  const CalendarGrid& grid = *root->set->calendar;
  // An invalid date, or one before the start, gives offset -1. An offset that is not a whole
  // number of steps gives k -1. Both fail below.
  const int64_t offset = dates::valid(date) ? dates::toSeconds(date) - grid.begin : -1;
  // With step 86400, a date one day after begin gives offset 86400, k 1 and element 2. Noon of
  // that day gives an offset the step does not divide, so it fails.
  const int64_t k = offset >= 0 && offset % grid.step == 0 ? offset / grid.step : -1;
  const auto found = static_cast<int32_t>(k + 1);
  // The element must also lie within the grid's count and be a current member of the handle's set;
  // on failure, element is set to 0.
  if (k < 0 || k >= grid.count || !set->set->members.contains(found)) {
    *element = 0;
    return fail(Code::kNotInCalendar, Msg() << L"the date " << year << L"-" << month << L"-" << day << L" "
                                            << hour << L":" << minute << L":" << second
                                            << L" is not an element of " << data::nameOf(set));
  }
  *element = found;
  return 1;
}

#define STANDIN_INSTANTIATE(C)                                           \
  template int VeltoSetElementNumber<C>(int, const C*, int, int*, int*); \
  template int VeltoSetAddElement<C>(int, const C*, int*);               \
  template int VeltoSetAddElementRecursive<C>(int, const C*, int*);      \
  template int VeltoSetRenameElement<C>(int, int, const C*);             \
  template int VeltoSetElementToName<C>(int, int, EngineValueT<C>*);     \
  template int VeltoSetOrdinalToName<C>(int, int, EngineValueT<C>*);     \
  template int VeltoSetNameToElement<C>(int, const C*, int*);            \
  template int VeltoSetNameToOrdinal<C>(int, const C*, int*);
STANDIN_INSTANTIATE(char)
STANDIN_INSTANTIATE(wchar_t)
#undef STANDIN_INSTANTIATE

}  // namespace standin
