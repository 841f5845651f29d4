// Attribute entry points: what an identifier handle describes, and the handles it leads to.
#include <cstring>
#include <vector>

#include "entry_support.h"
#include "standin.h"

namespace standin {
namespace {

using text::Msg;

// The handle is an identifier handle (the default kind) with zero creation and own flags, an unset
// unit and a cursor that has not started, whatever kind of node it points at.
int newHandle(Engine& e, Node* node) {
  Handle handle;
  handle.node = node;
  return e.addHandle(std::move(handle));
}

// Writes one new handle per index: the declared index nodes, or their root sets.
int writeDomain(int handle, int* domainHandles, bool roots) {
  // Each call adds fresh handles to the engine for the caller to delete; asking twice for one
  // domain gives two sets of handle numbers.
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  const int dimension = dimensionOf(node);
  // A scalar has no indexes, so it succeeds without touching `domainHandles`, which may then be
  // null.
  if (dimension == 0) return 1;
  if (domainHandles == nullptr) return nullArgument(L"domainHandles");
  std::vector<Node*> targets;
  // Set-like nodes resolve through their declaration set and yield one target; other identifiers
  // yield one target per index position, so the caller's array needs `dimension` ints.
  if (isSetLike(node)) {
    Node* declared = declarationSet(node);
    targets.push_back(roots ? declared->set->root : declared);
  } else {
    for (int p = 0; p < dimension; ++p) {
      // Position p takes either the declared index node or the root of the set behind it. For
      // dimension 2 with roots false, the entries are domain[0] and domain[1].
      targets.push_back(roots ? node->values->domainSets[static_cast<size_t>(p)]->set->root
                              : node->values->domain[static_cast<size_t>(p)]);
    }
  }
  // Handles are numbered as they are added, so entry p gets the handle for target p.
  for (size_t p = 0; p < targets.size(); ++p) domainHandles[p] = newHandle(e, targets[p]);
  return 1;
}

// Writes one int (or one per index): 0, or 1, 2, ... for an identity permutation.
int writeInts(int handle, int* out, const wchar_t* name, bool perIndex, bool identity = false) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  // Per-index requests write `dimension` ints, others write one. A scalar asked per index writes
  // nothing and may pass a null `out`.
  const int n = perIndex ? dimensionOf(node) : 1;
  if (n == 0) return 1;
  if (out == nullptr) return nullArgument(name);
  // With `identity` and dimension 3 this writes 1, 2, 3; without it, 0, 0, 0.
  for (int i = 0; i < n; ++i) out[i] = identity ? i + 1 : 0;
  return 1;
}

}  // namespace

template <class C>
int VeltoAttributeName(int handle, EngineValueT<C>* name) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // The handle is checked before the output pointer, so a bad handle is reported even when `name`
  // is null as well.
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (name == nullptr) return nullArgument(L"name");
  return writeText(&name->string, node->name, L"name");
}

int VeltoAttributeType(int handle, int* type) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (type == nullptr) return nullArgument(L"type");
  *type = node->identifierType;
  return 1;
}

int VeltoAttributeStorage(int handle, int* storage) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (storage == nullptr) return nullArgument(L"storage");
  *storage = storageOf(node);
  return 1;
}

template <class C>
int VeltoAttributeDefault(int handle, EngineValueT<C>* value) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (value == nullptr) return nullArgument(L"value");
  // A set-like node has no values part; its default is reported as integer 0 instead of failing.
  if (isSetLike(node)) {
    value->integer = 0;
    return 1;
  }
  if (node->values == nullptr)
    return fail(Code::kWrongKind, Msg() << text::quoted(node->name) << L" has no values");
  const ValuePart& values = *node->values;
  // Storage 4 holds text: the caller gets a pointer into the engine's own string in the form
  // matching C, not a copy.
  if (values.storage == 4) {
    // The engine's own text, valid until the project closes.
    if constexpr (std::is_same_v<C, char>) {
      value->string.text = const_cast<char*>(values.defaultNarrow.c_str());
    } else {
      value->string.text = const_cast<wchar_t*>(values.defaultText.c_str());
    }
    // The length counts the terminating character, so a three-character default reports 4.
    value->string.length = static_cast<int32_t>(values.defaultText.size() + 1);
  } else {
    // Non-text defaults are copied byte for byte into the integer field, so the stored bits arrive
    // unchanged whatever numeric type they encode.
    std::memcpy(&value->integer, &values.defaultBits, sizeof values.defaultBits);
  }
  return 1;
}

int VeltoAttributeDimension(int handle, int* dimension, int* slicedDimension) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (dimension == nullptr) return nullArgument(L"dimension");
  if (slicedDimension == nullptr) return nullArgument(L"slicedDimension");
  *dimension = *slicedDimension = dimensionOf(node);
  return 1;
}

int VeltoAttributeRootDomain(int handle, int* domainHandles) {
  return writeDomain(handle, domainHandles, true);
}

int VeltoAttributeDeclarationDomain(int handle, int* domainHandles) {
  return writeDomain(handle, domainHandles, false);
}

int VeltoAttributeCallDomain(int handle, int* domainHandles) {
  // Call domain and declaration domain give the same handles, since a handle never narrows its
  // domain.
  return writeDomain(handle, domainHandles, false);
}

int VeltoAttributeRestriction(int handle, int* restriction) {
  // Restriction is one 0 for any identifier, scalar or not.
  return writeInts(handle, restriction, L"restriction", false);
}

// One 0 per index: handles are never sliced.
int VeltoAttributeSlicing(int handle, int* slicing) { return writeInts(handle, slicing, L"slicing", true); }

int VeltoAttributePermutation(int handle, int* permutation) {
  // Always the identity permutation, matching createHandle, which rejects every other one.
  return writeInts(handle, permutation, L"permutation", true, true);
}

int VeltoAttributeFlagsSet(int handle, int flags) {
  // The call is logged before the lock is taken, so it appears in the log even if the handle turns
  // out to be invalid.
  if (calllog::enabled())
    calllog::Line("VeltoAttributeFlagsSet").add("handle", handle).add("flags", flags).commit();
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
  if (h == nullptr) return 0;
  // The new flags replace any earlier ones and stay on this handle only; other handles to the same
  // node are unaffected.
  h->ownFlags = flags;
  return 1;
}

int VeltoAttributeFlagsGet(int handle, int* flags) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
  if (h == nullptr) return 0;
  if (flags == nullptr) return nullArgument(L"flags");
  *flags = h->node->flags | (isReadOnly(h->node) ? 0x10 : 0) | h->ownFlags;
  return 1;
}

int VeltoAttributeElementRange(int handle, int* rangeSet) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (rangeSet == nullptr) return nullArgument(L"rangeSet");
  // Only identifiers whose values part names a range set can answer; all others fail with a
  // wrong-kind error.
  if (node->values == nullptr || node->values->range == nullptr) {
    return fail(Code::kWrongKind, Msg() << text::quoted(node->name) << L" is not element-valued (type 31)");
  }
  *rangeSet = newHandle(e, node->values->range);
  return 1;
}

int VeltoAttributeCompoundDimension(int handle, int* compoundDimension) {
  return writeInts(handle, compoundDimension, L"compoundDimension", false);
}

int VeltoAttributeCompoundDomain(int handle, int* compoundDomain) {
  return writeInts(handle, compoundDomain, L"compoundDomain", false);
}

template <class C>
int VeltoAttributeSetUnit(int handle, const C* text1, const C* text2) {
  (void)text2;  // a second unit text is accepted and not kept
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (text1 == nullptr) return nullArgument(L"text1");
  // The unit is stored on the node and so is shared by every handle to it. An identifier handle's
  // own unit, set by VeltoIdentifierSetUnit, takes precedence when read through
  // VeltoIdentifierGetUnit.
  node->unit = text::input(text1);
  return 1;
}

template <class C>
int VeltoAttributeGetUnit(int handle, EngineValueT<C>* unit) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (unit == nullptr) return nullArgument(L"unit");
  return writeText(&unit->string, node->unit, L"unit");
}

int VeltoAttributeSubsetOf(int handle, int* subsetOf) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (subsetOf == nullptr) return nullArgument(L"subsetOf");
  // A node with no set part, or a set with no superset, gives 0 instead of a handle.
  const bool subset = node->set != nullptr && node->set->superset != nullptr;
  *subsetOf = subset ? newHandle(e, node->set->superset) : 0;
  return 1;
}

template <class C>
int VeltoAttributeSetCalendarConvention(int handle, const C* convention) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
  if (h == nullptr) return 0;
  if (convention == nullptr) return nullArgument(L"convention");
  // The convention is kept per handle, not on the node.
  h->calendarConvention = text::input(convention);
  return 1;
}

// Explicit instantiations for both character types, so callers in other files can link against
// these templates.
#define STANDIN_INSTANTIATE(C)                                    \
  template int VeltoAttributeName<C>(int, EngineValueT<C>*);      \
  template int VeltoAttributeDefault<C>(int, EngineValueT<C>*);   \
  template int VeltoAttributeSetUnit<C>(int, const C*, const C*); \
  template int VeltoAttributeGetUnit<C>(int, EngineValueT<C>*);   \
  template int VeltoAttributeSetCalendarConvention<C>(int, const C*);
STANDIN_INSTANTIATE(char)
STANDIN_INSTANTIATE(wchar_t)
#undef STANDIN_INSTANTIATE

}  // namespace standin
