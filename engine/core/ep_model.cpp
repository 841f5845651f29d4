// Model-explorer entry points: the node tree, node names, types and attributes. Node editing,
// import, export and compiling are accepted without effect.
#include <algorithm>
#include <vector>

#include "entry_support.h"
#include "node_tables.h"
#include "standin.h"

namespace standin {
namespace {

using text::Msg;

// Passing either value as the root index to VeltoMeOpenRoot toggles walk mode instead of opening a
// root.
constexpr int kWalkModeOn = 48390712;
constexpr int kWalkModeOff = 48390756;

int unknownAttribute(int attribute) {
  return fail(Code::kUnknownAttribute,
              Msg() << L"unknown attribute id " << attribute << L" (1 to " << kAttributeCount << L")");
}

// Writes min(capacity, size) entries into `out` (the argument called `outName`) and the full count.
int writeList(const std::vector<int>& list, int* out, const wchar_t* outName, int capacity, int* count) {
  // A negative capacity fails before anything is written.
  if (capacity < 0) return negativeCount(L"capacity", capacity);
  if (count == nullptr) return nullArgument(L"count");
  // A null `out` is allowed with capacity 0, so a caller can ask for the count alone.
  if (out == nullptr && capacity > 0) return nullArgument(outName);
  // With capacity 2 and a list of 3, two entries are copied and `count` gets 3, so the caller can
  // see the list was cut short and retry with more room.
  std::copy_n(list.begin(), std::min(list.size(), static_cast<size_t>(capacity)), out);
  *count = static_cast<int>(list.size());
  return 1;
}

// Accepts a call that names a node and does nothing else.
int acceptNode(int node) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // findNode records the failure for an unknown node number.
  return findNode(e, node) != nullptr ? 1 : 0;
}

}  // namespace

int VeltoMeRootCount(int* count) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Project* project = currentProject(e);
  if (project == nullptr) return 0;
  if (count == nullptr) return nullArgument(L"count");
  *count = static_cast<int>(project->roots.size());
  return 1;
}

int VeltoMeOpenRoot(int root, int* node) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // The walk-mode values are checked before the project, so they work with no project loaded. The
  // node output is optional here and set to 0.
  if (root == kWalkModeOn || root == kWalkModeOff) {
    e.walkMode = root == kWalkModeOn;
    if (node != nullptr) *node = 0;
    return 1;
  }
  Project* project = currentProject(e);
  if (project == nullptr) return 0;
  if (node == nullptr) return nullArgument(L"node");
  // Valid root indexes run from 0 to roots.size() - 1.
  if (root < 0 || static_cast<size_t>(root) >= project->roots.size()) {
    return fail(Code::kBadElement,
                Msg() << L"there is no root " << root << L" (0 to " << project->roots.size() - 1 << L")");
  }
  *node = project->roots[static_cast<size_t>(root)]->number;
  return 1;
}

template <class C>
int VeltoMeCreateRuntimeLibrary(const C* text1, const C* text2, int* node) {
  (void)text2;
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  if (currentProject(e) == nullptr) return 0;
  if (text1 == nullptr) return nullArgument(L"text1");
  if (node == nullptr) return nullArgument(L"node");
  *node = 0;
  return 1;
}

template <class C>
int VeltoMeOpenNode(const C* name, int arg1, int* node) {
  (void)arg1;
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Project* project = currentProject(e);
  if (project == nullptr) return 0;
  if (name == nullptr) return nullArgument(L"name");
  if (node == nullptr) return nullArgument(L"node");
  // findName records the failure when no node has the name.
  Node* found = findName(*project, text::input(name));
  if (found == nullptr) return 0;
  *node = found->number;
  return 1;
}

template <class C>
int VeltoMeNodeExists(const C* name, int arg1, int* result) {
  (void)arg1;
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Project* project = currentProject(e);
  if (project == nullptr) return 0;
  if (name == nullptr) return nullArgument(L"name");
  if (result == nullptr) return nullArgument(L"result");
  *result = project->byName.count(text::input(name)) != 0 ? 1 : 0;
  return 1;
}

template <class C>
int VeltoMeCreateNode(const C* name, int arg1, int arg2, int arg3, int* node) {
  (void)arg1, (void)arg2, (void)arg3;
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  if (currentProject(e) == nullptr) return 0;
  if (name == nullptr) return nullArgument(L"name");
  if (node == nullptr) return nullArgument(L"node");
  *node = 0;
  return 1;
}

int VeltoMeCloseNode(int node) { return acceptNode(node); }

int VeltoMeDestroyNode(int node) { return acceptNode(node); }

template <class C>
int VeltoMeName(int node, EngineValueT<C>* name) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (name == nullptr) return nullArgument(L"name");
  return writeText(&name->string, found->name, L"name");
}

template <class C>
int VeltoMeRelativeName(int node, int relativeTo, EngineValueT<C>* name) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  // relativeTo 0 means no reference node; any other value must be a known node.
  if (relativeTo != 0 && findNode(e, relativeTo) == nullptr) return 0;
  if (name == nullptr) return nullArgument(L"name");
  // Names are unique in the whole project, so a name needs no path.
  return writeText(&name->string, found->name, L"name");
}

int VeltoMeType(int node, int* type) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (type == nullptr) return nullArgument(L"type");
  *type = found->meType;
  return 1;
}

// The conversion is left to meTypeOfIdentifierType in the node tables.
int VeltoMeTypeFromVeltoType(unsigned short type) { return meTypeOfIdentifierType(type); }

int VeltoMeTypeFromName(void* name) {
  (void)name;
  return 0;
}

// Attribute ids pass through unchanged.
int VeltoMeAttrFromVeltoAttr(unsigned short attribute) { return attribute; }

int VeltoMeAttrFromName(void* name) {
  (void)name;
  return 0;
}

template <class C>
int VeltoMeTypeName(int type, EngineValueT<C>* name) {
  const wchar_t* typeName = meTypeName(type);
  // The type is checked before the output, so an unknown type is reported even with a null `name`.
  if (typeName == nullptr) return fail(Code::kUnknownType, Msg() << L"unknown ME type " << type);
  if (name == nullptr) return nullArgument(L"name");
  return writeText(&name->string, typeName, L"name");
}

int VeltoMeAllowedChildTypes(int node, int* types, int capacity, int* count) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  std::vector<int> allowed;
  // Containers and procedures accept one fixed list of child types, sets and calendars accept only
  // type 4, and every other kind gets an empty list (count 0).
  if (found->kind == NodeKind::kContainer || found->kind == NodeKind::kProcedure) {
    allowed = {1, 2, 3, 10, 11, 12, 20, 30, 100};
  } else if (found->kind == NodeKind::kSet || found->kind == NodeKind::kCalendar) {
    allowed = {4};
  }
  return writeList(allowed, types, L"types", capacity, count);
}

template <class C>
int VeltoMeGetAttribute(int node, int attribute, EngineValueT<C>* value) {
  if (calllog::enabled())
    calllog::Line("VeltoMeGetAttribute").add("node", node).add("attribute", attribute).commit();
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  // The id must exist in the attribute table even to be read, so an unknown id fails rather than
  // giving an empty text.
  if (attributeName(attribute) == nullptr) return unknownAttribute(attribute);
  if (value == nullptr) return nullArgument(L"value");
  const auto it = found->attributes.find(attribute);
  // A known attribute that was never set reads as an empty string, not a failure.
  return writeText(&value->string, it != found->attributes.end() ? it->second : std::wstring(), L"value");
}

template <class C>
int VeltoMeSetAttribute(int node, int attribute, const C* value) {
  if (calllog::enabled())
    calllog::Line("VeltoMeSetAttribute").add("node", node).add("attribute", attribute).commit();
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (attributeName(attribute) == nullptr) return unknownAttribute(attribute);
  if (value == nullptr) return nullArgument(L"value");
  // A second set of the same attribute overwrites the first.
  found->attributes[attribute] = text::input(value);
  return 1;
}

int VeltoMeAttributes(int node, int* attributes, int capacity, int* count) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  std::vector<int> ids;
  // Only attributes actually stored on the node are listed, one id per stored attribute.
  for (const auto& item : found->attributes) ids.push_back(item.first);
  return writeList(ids, attributes, L"attributes", capacity, count);
}

template <class C>
int VeltoMeAttributeName(int attribute, EngineValueT<C>* name) {
  const wchar_t* attribute_name = attributeName(attribute);
  if (attribute_name == nullptr) return unknownAttribute(attribute);
  if (name == nullptr) return nullArgument(L"name");
  return writeText(&name->string, attribute_name, L"name");
}

template <class C>
int VeltoMeNodeRename(int node, const C* newName) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (newName == nullptr) return nullArgument(L"newName");
  std::wstring name = text::input(newName);
  // Renaming a node to its own name returns early; otherwise the duplicate check below would find
  // the node's own entry and fail.
  if (name == found->name) return 1;
  if (name.empty()) return fail(Code::kBadLabel, L"a node name cannot be empty");
  Project& project = *e.project;
  if (project.byName.count(name) != 0) {
    return fail(Code::kBadLabel, Msg() << L"the name " << text::quoted(name) << L" is already used");
  }
  // The old key must be erased while found->name still holds it, before the move below replaces
  // it.
  project.byName.erase(found->name);
  project.byName.emplace(name, found);
  found->name = std::move(name);
  return 1;
}

int VeltoMeNodeMoves(int arg0, int arg1, int arg2) {
  (void)arg0, (void)arg1, (void)arg2;
  return 1;
}

int VeltoMeNodeChangeType(int node, int type) {
  (void)type;
  return acceptNode(node);
}

int VeltoMeNodeAllowedTypes(int node, int* types, int capacity, int* count) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  // A node may only keep its own type, so the list holds exactly one entry.
  return writeList({found->meType}, types, L"types", capacity, count);
}

int VeltoMeParent(int node, int* parent) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (parent == nullptr) return nullArgument(L"parent");
  *parent = found->parent != nullptr ? found->parent->number : 0;
  return 1;
}

int VeltoMeFirst(int node, int* child) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (child == nullptr) return nullArgument(L"child");
  // Resetting the parent-side cursor makes the next VeltoMeNext on a child start from the front of
  // this list.
  found->childCursor = 0;
  *child = found->children.empty() ? 0 : found->children.front()->number;
  return 1;
}

int VeltoMeNext(int node, int* next) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (next == nullptr) return nullArgument(L"next");
  Node* parent = found->parent;
  if (parent == nullptr) {
    *next = 0;
    return 1;
  }
  // The parent remembers where its list was last read, so a node listed twice (an alias) is
  // followed from the place it was met, and the list ends.
  auto& siblings = parent->children;
  size_t at = parent->childCursor;
  // When the cursor no longer points at this node, the first occurrence is searched for. A node
  // missing from the list gives at == size, and then 0 is returned.
  if (at >= siblings.size() || siblings[at] != found) {
    at = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), found) - siblings.begin());
  }
  // Children [A, B, A]: after First, Next(A) moves the cursor to 1 and gives B, Next(B) gives A at
  // 2, and Next(A) moves the cursor to 3 and gives 0. Searching alone would find A at 0 and loop
  // forever.
  parent->childCursor = std::min(at + 1, siblings.size());
  *next = parent->childCursor < siblings.size() ? siblings[parent->childCursor]->number : 0;
  return 1;
}

template <class C>
int VeltoMeImportNode(int node, const C* text1, const C* text2) {
  (void)text2;
  if (text1 == nullptr) return nullArgument(L"text1");
  // Nothing is imported; only the text pointer and the node are checked. Export below does the
  // same.
  return acceptNode(node);
}

template <class C>
int VeltoMeExportNode(int node, const C* text1, const C* text2) {
  (void)text2;
  if (text1 == nullptr) return nullArgument(L"text1");
  return acceptNode(node);
}

// Nothing is compiled; the node's compiled state stays as loaded.
int VeltoMeCompile(int node) { return acceptNode(node); }

int VeltoMeCompileIgnoreWarnings(int node, int arg1) {
  (void)arg1;
  return acceptNode(node);
}

int VeltoMeIsRunnable(int node, int* runnable) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (runnable == nullptr) return nullArgument(L"runnable");
  *runnable = found->procedure != nullptr && found->compiled ? 1 : 0;
  return 1;
}

int VeltoMeIsReadOnly(int node, int* readOnly) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  Node* found = findNode(e, node);
  if (found == nullptr) return 0;
  if (readOnly == nullptr) return nullArgument(L"readOnly");
  *readOnly = isDataIdentifier(found) && isReadOnly(found) ? 1 : 0;
  return 1;
}

template <class C>
int VeltoMeSetAnnotation(int node, const C* text1, const C* text2) {
  (void)text2;
  if (text1 == nullptr) return nullArgument(L"text1");
  return acceptNode(node);
}

// Explicit instantiations for narrow and wide callers, so these templates link from other files.
#define STANDIN_INSTANTIATE(C)                                           \
  template int VeltoMeCreateRuntimeLibrary<C>(const C*, const C*, int*); \
  template int VeltoMeOpenNode<C>(const C*, int, int*);                  \
  template int VeltoMeNodeExists<C>(const C*, int, int*);                \
  template int VeltoMeCreateNode<C>(const C*, int, int, int, int*);      \
  template int VeltoMeName<C>(int, EngineValueT<C>*);                    \
  template int VeltoMeRelativeName<C>(int, int, EngineValueT<C>*);       \
  template int VeltoMeTypeName<C>(int, EngineValueT<C>*);                \
  template int VeltoMeGetAttribute<C>(int, int, EngineValueT<C>*);       \
  template int VeltoMeSetAttribute<C>(int, int, const C*);               \
  template int VeltoMeAttributeName<C>(int, EngineValueT<C>*);           \
  template int VeltoMeNodeRename<C>(int, const C*);                      \
  template int VeltoMeImportNode<C>(int, const C*, const C*);            \
  template int VeltoMeExportNode<C>(int, const C*, const C*);            \
  template int VeltoMeSetAnnotation<C>(int, const C*, const C*);
STANDIN_INSTANTIATE(char)
STANDIN_INSTANTIATE(wchar_t)
#undef STANDIN_INSTANTIATE

}  // namespace standin
