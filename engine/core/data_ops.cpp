/*
 * Checks and stores identifier values and set memberships for entry points and procedure steps.
 * Numbers travel as 64 raw bits: doubles by their bit pattern when storage is 1, integers and
 * element numbers as themselves, and texts as a slot number in the node's text store. A value
 * equal to the default is removed instead of stored. Removing elements from a set removes them
 * from the sets below too, then purgeValues erases the rows of any identifier whose domain
 * position or range is one of those sets and no longer holds the element. Failures go through fail
 * and give false or -1.
 */
#include "data_ops.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "last_error.h"
#include "text.h"

namespace standin::data {
namespace {

using text::Msg;

// memcpy copies the double's bytes without breaking aliasing rules; doubleBits and bitsDouble undo
// each other exactly.
uint64_t doubleBits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double bitsDouble(uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Storage 1 compares as doubles, so -0.0 counts as a default of 0.0 even though its bits differ,
// and a NaN never equals the default and is kept as a row.
bool isDefault(const ValuePart& values, uint64_t bits) {
  if (values.storage == 1) return bitsDouble(bits) == bitsDouble(values.defaultBits);
  return bits == values.defaultBits;
}

void bump(Node* node) { ++node->dataVersion; }

// The set-like node's own set: whether a tuple element only needs to be a label of the root.
bool ownsItsElements(const Node* node) { return isSetLike(node) && declarationSet(node) == setOf(node); }

bool memberOf(const Node* set, int32_t element) { return set->set->members.contains(element); }

// Collects `set` and every set below it.
void collectBelow(Node* set, std::unordered_set<const Node*>& group) {
  group.insert(set);
  for (Node* sub : set->set->subsets) collectBelow(sub, group);
}

// Stops at a set that lacks the element: addMember only lets a set hold elements of its superset,
// so the sets below lack it as well.
void removeBelow(Node* set, int32_t element) {
  if (!set->set->members.remove(element)) return;
  bump(set);
  for (Node* sub : set->set->subsets) removeBelow(sub, element);
}

// Drops the values that use elements no longer in the sets of `group`.
void purgeValues(Project& project, const std::unordered_set<const Node*>& group) {
  for (const auto& owned : project.nodes) {
    Node* node = owned.get();
    if (node->values == nullptr) continue;
    ValuePart& values = *node->values;
    std::vector<int> positions;
    // Only the tuple positions whose domain set is in the group are rechecked for each row.
    for (size_t p = 0; p < values.domainSets.size(); ++p) {
      if (group.count(values.domainSets[p]) != 0) positions.push_back(static_cast<int>(p));
    }
    const bool rangeAffected = values.range != nullptr && group.count(values.range) != 0;
    if (positions.empty() && !rangeAffected) continue;
    const size_t removed = values.rows->eraseIf([&](const int32_t* tuple, uint64_t payload) {
      for (const int p : positions) {
        if (!memberOf(values.domainSets[static_cast<size_t>(p)], tuple[p])) return true;
      }
      // A payload of 0 is the no-element value (checkElementValue accepts it) and stays; any other
      // payload is an element of the range and goes once the range has lost it.
      return rangeAffected && payload != 0 && !memberOf(values.range, static_cast<int32_t>(payload));
    });
    // One bump per node, however many of its rows were erased.
    if (removed != 0) bump(node);
  }
}

// Adding is not recursive, so the element must already be in the superset. Removing a non-member
// succeeds with no change, whereas removeMember would fail on it.
bool setMembership(Project& project, Node* node, int32_t element, int64_t value) {
  if (!checkMembership(node, element, value)) return false;
  Node* set = setOf(node);
  if (value == 1) return addMember(project, set, element, false);
  if (!memberOf(set, element)) return true;
  return removeMember(project, set, element);
}

// 0 always passes as no element; a positive number must fit in int32 and be a member of the range,
// so 7 passes only while the range holds 7, and -3 fails with kBadElement.
bool checkElementValue(const Node* node, int64_t element) {
  const Node* range = node->values->range;
  if (element == 0 || (element > 0 && element <= INT32_MAX && memberOf(range, static_cast<int32_t>(element))))
    return true;
  return fail(Code::kBadElement, Msg() << L"element " << element << L" is not an element of set "
                                       << nameOf(range) << L", the range of " << nameOf(node)) != 0;
}

}  // namespace

// Only a change is checked: adding a non-member needs a writable set, and removing a member needs
// every set below that holds it to be writable, since removal cascades downward. Adding a member
// or removing a non-member passes.
bool checkMembership(const Node* node, int32_t element, int64_t value) {
  Node* set = setOf(node);
  if (value != 0 && value != 1) {
    return fail(Code::kBadValue,
                Msg() << L"set " << nameOf(set) << L" takes the values 0 and 1, not " << value) != 0;
  }
  const bool member = memberOf(set, element);
  if (value == 1 && !member && set->set->readOnly) {
    return fail(Code::kReadOnly, Msg() << L"set " << nameOf(set) << L" is read-only") != 0;
  }
  if (value == 0 && member) {
    std::unordered_set<const Node*> group;
    collectBelow(set, group);
    for (const Node* below : group) {
      if (below->set->readOnly && memberOf(below, element)) {
        return fail(Code::kReadOnly, Msg() << L"set " << nameOf(below) << L" is read-only") != 0;
      }
    }
  }
  return true;
}

std::wstring nameOf(const Node* node) { return text::quoted(node->name); }

// The fast path covers non-set nodes with values and builds no message. Otherwise the loop finds
// the first bad position, reported counting from 1; for a set's own elements it asks only that the
// label be known, so non-members pass.
bool checkTuple(const Node* node, const int32_t* tuple, Code code) {
  if (!isSetLike(node) && node->values != nullptr) {
    // The common case, once per row of a batch: every position needs a member of its set.
    const std::vector<Node*>& sets = node->values->domainSets;
    bool members = true;
    for (size_t p = 0; p < sets.size() && members; ++p) members = memberOf(sets[p], tuple[p]);
    if (members) return true;
  }
  const int dimension = dimensionOf(node);
  const bool labelsOnly = ownsItsElements(node);
  for (int p = 0; p < dimension; ++p) {
    const Node* set = positionSet(node, p);
    const int32_t element = tuple[p];
    const bool ok = labelsOnly ? set->set->labels->known(element) : memberOf(set, element);
    if (!ok) {
      return fail(code, Msg() << L"element " << static_cast<int64_t>(element) << L" at position " << (p + 1)
                              << L" of " << nameOf(node) << L" is not an element of set "
                              << nameOf(set)) != 0;
    }
  }
  return true;
}

// A set-like node answers membership of the first position as 1 or 0; other nodes give the stored
// bits, or defaultBits when no row exists.
uint64_t bitsAt(const Node* node, const int32_t* tuple) {
  if (isSetLike(node)) return memberOf(setOf(node), tuple[0]) ? 1 : 0;
  const ValuePart& values = *node->values;
  const uint64_t* stored = values.rows->find(tuple);
  return stored != nullptr ? *stored : values.defaultBits;
}

// Rows of a text identifier hold a slot number in texts, not the text itself.
const std::wstring& textAt(const Node* node, const int32_t* tuple) {
  const ValuePart& values = *node->values;
  const uint64_t* stored = values.rows->find(tuple);
  return stored != nullptr ? values.texts.get(*stored) : values.defaultText;
}

// Checked in order: set-like takes only 0 or 1, storage 4 refuses numbers, an element-valued node
// checks its range, storage 3 takes only 0 or 1. Any other storage takes all bits.
bool acceptBits(const Node* node, uint64_t bits) {
  const auto integer = static_cast<int64_t>(bits);
  if (isSetLike(node)) {
    if (integer == 0 || integer == 1) return true;
    return fail(Code::kBadValue, Msg() << L"set " << nameOf(setOf(node)) << L" takes the values 0 and 1, not "
                                       << integer) != 0;
  }
  const ValuePart& values = *node->values;
  if (values.storage == 4)
    return fail(Code::kWrongKind, Msg() << nameOf(node) << L" holds texts, not numbers") != 0;
  if (values.range != nullptr) return checkElementValue(node, integer);
  if (values.storage == 3 && integer != 0 && integer != 1) {
    return fail(Code::kBadValue,
                Msg() << L"binary identifier " << nameOf(node) << L" takes 0 or 1, not " << integer) != 0;
  }
  return true;
}

void storeBits(Project& project, Node* node, const int32_t* tuple, uint64_t bits) {
  if (isSetLike(node)) {
    // The result is dropped here, so a refused change shows only as the recorded last error.
    setMembership(project, node, tuple[0], static_cast<int64_t>(bits));
    return;
  }
  // The store counts the changes; they show in the node's data version (dataVersionOf).
  ValuePart& values = *node->values;
  if (isDefault(values, bits)) {
    values.rows->remove(tuple);
  } else {
    values.rows->assign(tuple, bits);
  }
}

// The default text frees the row's slot and bumps only when a row existed. Otherwise a new row
// takes a fresh slot, an existing row overwrites its slot in place, and the version is bumped even
// if the text was the same.
void storeText(Node* node, const int32_t* tuple, std::wstring value) {
  ValuePart& values = *node->values;
  if (value == values.defaultText) {
    uint64_t old = 0;
    if (values.rows->erase(tuple, old)) {
      values.texts.release(old);
      bump(node);
    }
    return;
  }
  bool inserted = false;
  uint64_t* slot = values.rows->upsert(tuple, inserted);
  if (inserted) {
    *slot = values.texts.put(std::move(value));
  } else {
    values.texts.get(*slot) = std::move(value);
  }
  bump(node);
}

bool assign(Project& project, Node* node, const int32_t* tuple, const Datum& value) {
  using Kind = Datum::Kind;
  // Order: the tuple, then read-only for non-set nodes (sets check their own flags during
  // membership), then conversion into bits, then acceptBits, then the store.
  if (!checkTuple(node, tuple, Code::kBadElement)) return false;
  if (isReadOnly(node) && !isSetLike(node))
    return fail(Code::kReadOnly, Msg() << nameOf(node) << L" is read-only") != 0;
  const int storage = storageOf(node);
  if (storage == 4) {
    if (value.kind != Kind::kText)
      return fail(Code::kWrongKind, Msg() << nameOf(node) << L" takes texts only") != 0;
    storeText(node, tuple, value.text);
    return true;
  }
  uint64_t bits = 0;
  const bool elementValued = node->values != nullptr && node->values->range != nullptr;
  if (elementValued) {
    Node* range = node->values->range;
    switch (value.kind) {
      case Kind::kText: {
        // An empty text leaves bits at 0, the no-element value.
        if (value.text.empty()) break;
        const int32_t element = range->set->labels->find(value.text);
        // A known label is not enough: the element must be a member of the range.
        if (!memberOf(range, element)) {
          return fail(Code::kBadElement, Msg() << L"label " << text::quoted(value.text)
                                               << L" is not an element of set " << nameOf(range)) != 0;
        }
        bits = static_cast<uint64_t>(element);
        break;
      }
      case Kind::kElement:
        // The element must come from the range's root; its number is then checked against the
        // range by acceptBits.
        if (value.elementRoot != range->set->root) {
          return fail(Code::kWrongKind, Msg() << L"an element of set " << nameOf(value.elementRoot)
                                              << L" cannot be a value of " << nameOf(node)) != 0;
        }
        bits = static_cast<uint64_t>(value.integer);
        break;
      case Kind::kInteger:
        // A plain integer is taken as an element number and checked by acceptBits.
        bits = static_cast<uint64_t>(value.integer);
        break;
      case Kind::kReal:
        return fail(Code::kWrongKind, Msg() << nameOf(node) << L" takes elements, not " << value.real) != 0;
    }
  } else if (value.kind == Kind::kText || value.kind == Kind::kElement) {
    return fail(Code::kWrongKind, Msg() << nameOf(node) << L" takes numbers only") != 0;
  } else if (storage == 1) {
    // Storage 1 keeps doubles, so the integer 3 is stored as the bits of 3.0.
    bits = doubleBits(value.kind == Kind::kReal ? value.real : static_cast<double>(value.integer));
  } else if (value.kind == Kind::kInteger) {
    bits = static_cast<uint64_t>(value.integer);
  } else if (std::nearbyint(value.real) == value.real && std::fabs(value.real) < 9.2e18) {
    bits = static_cast<uint64_t>(static_cast<int64_t>(value.real));
  } else {
    return fail(Code::kBadValue, Msg() << nameOf(node) << L" takes integers, not " << value.real) != 0;
  }
  if (!acceptBits(node, bits)) return false;
  if (isSetLike(node)) return setMembership(project, node, tuple[0], static_cast<int64_t>(bits));
  storeBits(project, node, tuple, bits);
  return true;
}

// A set clears its members and those of every set below, bumping each, then purges values that
// used any of them; an empty set returns at once. A non-set node clears its rows and text store
// and bumps only if it had rows. The read-only check looks at this node only.
bool empty(Project& project, Node* node) {
  if (isReadOnly(node)) return fail(Code::kReadOnly, Msg() << nameOf(node) << L" is read-only") != 0;
  if (Node* set = setOf(node); set != nullptr) {
    if (set->set->members.size() == 0) return true;
    std::unordered_set<const Node*> group;
    collectBelow(set, group);
    for (const Node* member : group) {
      const_cast<Node*>(member)->set->members.clear();
      bump(const_cast<Node*>(member));
    }
    purgeValues(project, group);
    return true;
  }
  if (node->values == nullptr) return fail(Code::kWrongKind, Msg() << nameOf(node) << L" holds no data") != 0;
  if (node->values->rows->size() != 0) {
    node->values->rows->clear();
    node->values->texts.clear();
    bump(node);
  }
  return true;
}

// A member returns true before the read-only check. When the superset lacks the element, recursive
// mode adds it there first, so adding 5 to C below B below A, where only A holds 5, adds it to B
// and then to C.
bool addMember(Project& project, Node* set, int32_t element, bool recursive) {
  SetPart& part = *set->set;
  if (part.members.contains(element)) return true;
  if (part.readOnly) return fail(Code::kReadOnly, Msg() << L"set " << nameOf(set) << L" is read-only") != 0;
  if (part.superset != nullptr && !memberOf(part.superset, element)) {
    if (!recursive) {
      return fail(Code::kBadElement, Msg() << L"element " << static_cast<int64_t>(element)
                                           << L" is not an element of " << nameOf(part.superset)
                                           << L", the superset of " << nameOf(set)) != 0;
    }
    if (!addMember(project, part.superset, element, true)) return false;
  }
  if (!part.labels->known(element)) {
    return fail(Code::kBadElement,
                Msg() << L"set " << nameOf(set) << L" has no element " << static_cast<int64_t>(element)) != 0;
  }
  part.members.add(element);
  bump(set);
  return true;
}

// Unlike setMembership this fails on a non-member. The whole group is checked for read-only
// holders before removeBelow changes anything, so a refusal leaves every set as it was.
bool removeMember(Project& project, Node* set, int32_t element) {
  if (set->set->readOnly)
    return fail(Code::kReadOnly, Msg() << L"set " << nameOf(set) << L" is read-only") != 0;
  if (!memberOf(set, element)) {
    return fail(Code::kBadElement, Msg() << L"element " << static_cast<int64_t>(element)
                                         << L" is not an element of set " << nameOf(set)) != 0;
  }
  std::unordered_set<const Node*> group;
  collectBelow(set, group);
  for (const Node* below : group) {
    if (below->set->readOnly && memberOf(below, element)) {
      return fail(Code::kReadOnly, Msg() << L"set " << nameOf(below) << L" is read-only") != 0;
    }
  }
  removeBelow(set, element);
  purgeValues(project, group);
  return true;
}

// Length counts wchar_t units, not characters.
bool checkLabel(std::wstring_view label) {
  if (label.empty()) return fail(Code::kBadLabel, L"an element label cannot be empty") != 0;
  if (label.size() > kMaxLabelUnits) {
    return fail(Code::kBadLabel,
                Msg() << L"label of " << label.size() << L" units is longer than " << kMaxLabelUnits) != 0;
  }
  return true;
}

// A known label that is not a member gives 0 without create. With create, an existing label number
// is reused and only made a member, and a new label is added to the labels first.
int32_t elementOf(Project& project, Node* set, std::wstring_view label, bool create) {
  if (!checkLabel(label)) return -1;
  SetPart& part = *set->set;
  const int32_t element = part.labels->find(label);
  if (element != 0 && part.members.contains(element)) return element;
  if (!create) return 0;
  // Check the whole chain before creating anything, so a refusal changes nothing.
  for (const Node* s = set; s != nullptr; s = s->set->superset) {
    // A set blocks only when it would have to gain the element.
    if ((element == 0 || !memberOf(s, element)) && s->set->readOnly) {
      fail(Code::kReadOnly,
           Msg() << L"set " << nameOf(s) << L" is read-only; it cannot take " << text::quoted(label));
      return -1;
    }
  }
  const int32_t created = element != 0 ? element : part.labels->add(std::wstring(label));
  if (!addMember(project, set, created, true)) return -1;
  return created;
}

}  // namespace standin::data
