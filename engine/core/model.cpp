/*
 * Answers questions about nodes from their kind and parts: which set a node stands for, its
 * dimension, storage, read-only state, calendar, data version, and the memory its values and sets
 * use.
 */
#include "model.h"

namespace standin {

bool isSetLike(const Node* node) {
  return node->kind == NodeKind::kSet || node->kind == NodeKind::kCalendar || node->kind == NodeKind::kIndex;
}

Node* setOf(const Node* node) {
  if (node->kind == NodeKind::kIndex) return node->indexSet;
  if (node->kind == NodeKind::kSet || node->kind == NodeKind::kCalendar) return const_cast<Node*>(node);
  return nullptr;
}

Node* declarationSet(const Node* node) {
  if (node->kind == NodeKind::kIndex) return node->indexSet;
  if (node->set == nullptr) return nullptr;
  // A subset is checked against its direct superset, not the root; a root set is checked against
  // itself.
  return node->set->superset != nullptr ? node->set->superset : const_cast<Node*>(node);
}

bool isDataIdentifier(const Node* node) { return isSetLike(node) || node->values != nullptr; }

bool isReadOnly(const Node* node) {
  const Node* set = setOf(node);
  if (set != nullptr && set->set->readOnly) return true;
  // Bit 0x10 is set by the loader for every read-only set; it is read here for any node.
  return (node->flags & 0x10) != 0;
}

int dimensionOf(const Node* node) {
  if (isSetLike(node)) return 1;
  if (node->values != nullptr) return static_cast<int>(node->values->domain.size());
  return 0;
}

int storageOf(const Node* node) {
  if (isSetLike(node)) return 3;
  if (node->values != nullptr) return node->values->storage;
  return 0;
}

Node* positionSet(const Node* node, int position) {
  if (isSetLike(node)) return declarationSet(node);
  // Non-set-like nodes must have values and a position below their dimension, or the index is out
  // of range.
  return node->values->domainSets[static_cast<size_t>(position)];
}

Node* calendarOf(const Node* node) {
  const Node* set = setOf(node);
  if (set == nullptr) return nullptr;
  Node* root = set->set->root;
  // Only the root's SetPart carries the calendar grid, so subsets and indices reach it through
  // `root`.
  return root->set->calendar ? root : nullptr;
}

int dataVersionOf(const Node* node) {
  const Node* holder = setOf(node) != nullptr ? setOf(node) : node;
  const uint64_t stored = holder->values != nullptr ? holder->values->rows->changes() : 0;
  // Added as unsigned 32-bit so the sum wraps instead of overflowing. For example, dataVersion 3
  // plus 5 counted changes reports 8.
  return static_cast<int>(static_cast<uint32_t>(holder->dataVersion) + static_cast<uint32_t>(stored));
}

size_t valueBytes(const Project& project) {
  size_t total = 0;
  for (const auto& node : project.nodes) {
    if (node->values != nullptr) {
      total += node->values->rows->bytes() + node->values->texts.bytes();
    }
    if (node->set != nullptr) {
      total += node->set->members.bytes();
      // Only root sets own a label table, and subsets share it, so each table is counted once.
      if (node->set->ownLabels) total += node->set->ownLabels->bytes();
    }
  }
  return total;
}

}  // namespace standin
