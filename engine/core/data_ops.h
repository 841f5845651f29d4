// Reading and changing identifier data under the engine lock: values of identifiers, members
// of sets, and the clean-up when elements leave a set. Entry points and procedure steps share
// these, so both check and store alike. Failures are recorded as the last error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error_codes.h"
#include "model.h"

namespace standin::data {

// A value on its way into an identifier.
struct Datum {
  enum class Kind { kReal, kInteger, kText, kElement } kind = Kind::kInteger;
  double real = 0;
  int64_t integer = 0;
  std::wstring text;
  Node* elementRoot = nullptr;  // kElement: the root set the element number belongs to
};

// `'name'` of a node, for messages.
std::wstring nameOf(const Node* node);

// Every element of `tuple` belongs to the set of its position (for a set's own elements: is a
// label of its root). Records `code` otherwise.
bool checkTuple(const Node* node, const int32_t* tuple, Code code);

// The value at a checked tuple as stored bits (the default when absent); sets give 1 or 0.
uint64_t bitsAt(const Node* node, const int32_t* tuple);
// The text at a checked tuple of a string identifier.
const std::wstring& textAt(const Node* node, const int32_t* tuple);

// Validates (and for sets, applies) one numeric value given as the record's 64 bits.
bool acceptBits(const Node* node, uint64_t bits);
// Whether a set-like node can take `value` (1 adds, 0 removes) for an element of its checked
// tuple, without changing anything.
bool checkMembership(const Node* node, int32_t element, int64_t value);
// Stores validated bits at a checked tuple; a value equal to the default is removed.
void storeBits(Project& project, Node* node, const int32_t* tuple, uint64_t bits);
void storeText(Node* node, const int32_t* tuple, std::wstring text);

// Checks the tuple (code 13) and the value, then stores it.
bool assign(Project& project, Node* node, const int32_t* tuple, const Datum& value);

// Removes every value or element (read-only: 15).
bool empty(Project& project, Node* node);

// Adds an element to a set; `recursive` also adds it to the sets above that lack it, otherwise it
// must be an element of the superset already. Members succeed at once, also on read-only sets.
bool addMember(Project& project, Node* set, int32_t element, bool recursive);
// Removes a member (and from the sets below), and the values that use it.
bool removeMember(Project& project, Node* set, int32_t element);
// The element of `label`, added to `set` (and the sets above) when `create`; 0 when absent
// without `create`. Returns -1 after recording a failure.
int32_t elementOf(Project& project, Node* set, std::wstring_view label, bool create);
// Checks a label's length (1 to 255 units).
bool checkLabel(std::wstring_view label);

}  // namespace standin::data
