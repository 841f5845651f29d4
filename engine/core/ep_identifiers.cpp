// Identifier handles: creating and deleting them, emptying, data versions and handle units.
#include "data_ops.h"
#include "entry_support.h"
#include "standin.h"

namespace standin {
namespace {

using text::Msg;

template <class C>
int createHandle(const C* name, const int* domain, const int* slicing, const int* permutation, int flags,
                 int* handle) {
  // Both pointers are checked before the lock is taken, so these failures never touch engine
  // state.
  if (name == nullptr) return nullArgument(L"name");
  if (handle == nullptr) return nullArgument(L"handle");
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Project* project = currentProject(e);
  if (project == nullptr) return 0;
  const std::wstring wanted = text::input(name);
  Node* node = findName(*project, wanted);
  // findName has already recorded why the name is missing.
  if (node == nullptr) return 0;
  if (!isDataIdentifier(node)) {
    return fail(Code::kWrongKind, Msg() << text::quoted(wanted) << L" is not an identifier with data");
  }
  if (!node->compiled) return fail(Code::kNotCompiled, Msg() << text::quoted(wanted) << L" is not compiled");
  const int dimension = dimensionOf(node);
  // The three arrays, when not null, must hold `dimension` entries each; a null array skips its
  // check.
  for (int p = 0; p < dimension; ++p) {
    // A 0 entry is skipped. A nonzero entry must be a live identifier handle; the lookup records
    // the failure.
    if (domain != nullptr && domain[p] != 0 && handleNode(e, domain[p]) == nullptr) return 0;
    // Any nonzero slicing entry is rejected, so every handle covers the identifier's full
    // dimension.
    if (slicing != nullptr && slicing[p] != 0) {
      return fail(Code::kNotSupported, Msg() << L"slicing " << text::quoted(wanted) << L" is not supported");
    }
    // Only the identity passes. For dimension 2 the permutation must be {1, 2}, and {2, 1} fails.
    if (permutation != nullptr && permutation[p] != p + 1) {
      return fail(Code::kNotSupported, Msg()
                                           << L"permuting " << text::quoted(wanted) << L" is not supported");
    }
  }
  Handle created;
  created.node = node;
  // The creation flags are stored as given; ownFlags starts at 0 until VeltoAttributeFlagsSet.
  created.creationFlags = flags;
  *handle = e.addHandle(std::move(created));
  return 1;
}

}  // namespace

template <class C>
int VeltoIdentifierHandleCreate(const C* name, int* domain, int* slicing, int flags, int* handle) {
  // A plain create passes no permutation, so the identity check is skipped.
  return createHandle(name, domain, slicing, nullptr, flags, handle);
}

template <class C>
int VeltoIdentifierHandleCreatePermuted(const C* name, int* domain, int* slicing, int* permutation, int flags,
                                        int* handle) {
  return createHandle(name, domain, slicing, permutation, flags, handle);
}

int VeltoIdentifierHandleDelete(int handle) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // The lookup also checks the kind, so procedure or async handles cannot be deleted through this
  // call.
  if (findHandle(e, handle, HandleKind::kIdentifier) == nullptr) return 0;
  e.handles.erase(handle);
  return 1;
}

int VeltoIdentifierEmpty(int handle) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  // Returns 1 only when data::empty reports success; a bad handle also gives 0, with the failure
  // recorded by handleNode.
  return data::empty(*e.project, node) ? 1 : 0;
}

int VeltoIdentifierCleanup(int handle) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // Only the handle is validated; nothing else changes.
  return handleNode(e, handle) != nullptr ? 1 : 0;
}

int VeltoIdentifierUpdate(int handle) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  return handleNode(e, handle) != nullptr ? 1 : 0;
}

int VeltoIdentifierDataVersion(int handle, int* version) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* node = handleNode(e, handle);
  if (node == nullptr) return 0;
  if (version == nullptr) return nullArgument(L"version");
  *version = dataVersionOf(node);
  return 1;
}

template <class C>
int VeltoIdentifierSetUnit(int handle, const C* text1, const C* text2) {
  (void)text2;  // a second unit text is accepted and not kept
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
  if (h == nullptr) return 0;
  if (text1 == nullptr) return nullArgument(L"text1");
  // This unit belongs to the handle alone and overrides the node's unit for this handle in
  // VeltoIdentifierGetUnit.
  h->unit = text::input(text1);
  return 1;
}

template <class C>
int VeltoIdentifierGetUnit(int handle, EngineValueT<C>* unit) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Handle* h = findHandle(e, handle, HandleKind::kIdentifier);
  if (h == nullptr) return 0;
  if (unit == nullptr) return nullArgument(L"unit");
  // With no unit of its own, the handle falls back to the node's unit set through
  // VeltoAttributeSetUnit.
  return writeText(&unit->string, h->unit ? *h->unit : h->node->unit, L"unit");
}

#define STANDIN_INSTANTIATE(C)                                                                \
  template int VeltoIdentifierHandleCreate<C>(const C*, int*, int*, int, int*);               \
  template int VeltoIdentifierHandleCreatePermuted<C>(const C*, int*, int*, int*, int, int*); \
  template int VeltoIdentifierSetUnit<C>(int, const C*, const C*);                            \
  template int VeltoIdentifierGetUnit<C>(int, EngineValueT<C>*);
STANDIN_INSTANTIATE(char)
STANDIN_INSTANTIATE(wchar_t)
#undef STANDIN_INSTANTIATE

}  // namespace standin
