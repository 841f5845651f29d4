// Thin wrappers over the engine's model explorer and identifier attributes: one engine call each,
// its status through handle_error.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "module/api/velto_api.h"
#include "module/transfer/engine_text.h"

namespace rezezez_ado {
namespace {

// Size of the fixed buffer that me_attributes hands to the engine; a node with more attributes
// than this still reports its full count, but only the first 256 handles come back.
constexpr int kAttributeListCapacity = 256;

}  // namespace

// The name is read through read_text, given kNameBufferUnits and a lambda that lets the engine
// fill the EngineString; the other name getters below follow the same pattern.
std::wstring VeltoAPI::get_identifier_name(int handle) {
  return read_text(kNameBufferUnits,
                   [&](EngineString& text) { return engine_interface->AttributeName(handle, &text); });
}

int VeltoAPI::get_value_card(int handle) {
  int count = 0;
  handle_error(engine_interface->ValueCard(handle, &count));
  return count;
}

int VeltoAPI::get_identifier_flags(int handle) {
  int flags = 0;
  handle_error(engine_interface->AttributeFlagsGet(handle, &flags));
  return flags;
}

int VeltoAPI::get_identifier_type(int handle) {
  int type = 0;
  handle_error(engine_interface->AttributeType(handle, &type));
  return type;
}

int VeltoAPI::get_identifier_storage(int handle) {
  int storage = 0;
  handle_error(engine_interface->AttributeStorage(handle, &storage));
  return storage;
}

// The wrapper takes mode first, but the engine call takes the name first, so keep the argument
// order when changing either side.
int VeltoAPI::me_open_node(int mode, const std::wstring& name) {
  int node = 0;
  handle_error(engine_interface->MeOpenNode(name.c_str(), mode, &node));
  return node;
}

int VeltoAPI::me_open_root(int root) {
  int node = 0;
  handle_error(engine_interface->MeOpenRoot(root, &node));
  return node;
}

int VeltoAPI::me_root_count() {
  int count = 0;
  handle_error(engine_interface->MeRootCount(&count));
  return count;
}

int VeltoAPI::me_first(int node) {
  int child = 0;
  handle_error(engine_interface->MeFirst(node, &child));
  return child;
}

int VeltoAPI::me_next(int node) {
  int next = 0;
  handle_error(engine_interface->MeNext(node, &next));
  return next;
}

int VeltoAPI::me_node_type(int node) {
  int type = 0;
  handle_error(engine_interface->MeType(node, &type));
  return type;
}

std::wstring VeltoAPI::me_name(int node) {
  return read_text(kNameBufferUnits,
                   [&](EngineString& text) { return engine_interface->MeName(node, &text); });
}

// Both handles go to the engine unchanged: `node` is the one named, and `relative_to` is the node
// the name is relative to.
std::wstring VeltoAPI::me_relative_name(int node, int relative_to) {
  return read_text(kNameBufferUnits, [&](EngineString& text) {
    return engine_interface->MeRelativeName(node, relative_to, &text);
  });
}

std::wstring VeltoAPI::me_type_name(int me_type) {
  return read_text(kNameBufferUnits,
                   [&](EngineString& text) { return engine_interface->MeTypeName(me_type, &text); });
}

std::wstring VeltoAPI::me_attribute_name(int attribute) {
  return read_text(kNameBufferUnits,
                   [&](EngineString& text) { return engine_interface->MeAttributeName(attribute, &text); });
}

// The first member of the pair is the count the engine reported, which can exceed the vector's
// size. For example, a count of 300 gives (300, the first 256 handles), and a negative count gives
// an empty vector.
std::pair<int, std::vector<int>> VeltoAPI::me_attributes(int node) {
  std::array<int, kAttributeListCapacity> buffer{};
  int count = 0;
  handle_error(engine_interface->MeAttributes(node, buffer.data(), kAttributeListCapacity, &count));
  // The engine reports every attribute the node has; only those that fitted were written.
  const int kept = std::clamp(count, 0, kAttributeListCapacity);
  // Only the first `kept` entries are copied. The zero-filled rest of the array is never returned.
  return {count, std::vector<int>(buffer.begin(), buffer.begin() + kept)};
}

}  // namespace rezezez_ado
