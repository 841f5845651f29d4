// The model of one open project: the node tree, sets with their elements, identifiers with
// their values, and procedures. Built by the project loader, changed only under the engine lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "label_table.h"
#include "member_set.h"
#include "row_store.h"
#include "text_pool.h"

namespace standin {

enum class NodeKind {
  kContainer,
  kSet,
  kCalendar,
  kIndex,
  kParameter,
  kVariable,
  kType51,
  kElementParameter,
  kStringParameter,
  kProcedure,
  kArgument,  // a procedure argument's hidden identifier (not in the tree)
};

struct Node;

// A calendar's elements: element e is the date begin + (e - 1) * step seconds.
struct CalendarGrid {
  int64_t begin = 0;
  int64_t step = 86400;
  int32_t count = 0;
};

struct SetPart {
  std::unique_ptr<LabelTable> ownLabels;  // root sets only
  LabelTable* labels = nullptr;           // the root's table, shared down the subset chain
  Node* root = nullptr;
  Node* superset = nullptr;
  std::vector<Node*> subsets;
  MemberSet members;
  bool readOnly = false;
  std::optional<CalendarGrid> calendar;
};

struct ValuePart {
  int storage = 1;                 // 1 double, 2 integer, 3 binary, 4 string
  std::vector<Node*> domain;       // the index (or set) nodes as declared
  std::vector<Node*> domainSets;   // the set each position ranges over
  Node* range = nullptr;           // element-valued identifiers
  uint64_t defaultBits = 0;        // double bits, or the integer / element number
  std::wstring defaultText;        // string identifiers
  std::string defaultNarrow;       // its narrow copy, handed out by AttributeDefault
  std::unique_ptr<RowStore> rows;  // payloads as defaultBits; string identifiers: slots of `texts`
  TextPool texts;
};

// A constant in a procedure step or an argument default.
struct Constant {
  enum class Kind { kNone, kInteger, kReal, kText } kind = Kind::kNone;
  int64_t integer = 0;
  double real = 0;
  std::wstring text;
};

struct Argument {
  std::wstring name;
  int storage = 1;  // 1, 2 or 4
  int type = 30;    // identifier type of its handle
  int flags = 0;    // bits 4-7
  bool hasHandle = true;
  Node* range = nullptr;
  Constant defaultValue;
  Node* identifier = nullptr;  // what its argument handle refers to

  bool optional() const { return (flags & 0x80) != 0; }
  int word() const { return storage | flags; }
};

enum class StepOp { kAssign, kEmpty, kCopy, kReturn, kSleep, kWait, kFail };

struct Step {
  StepOp op = StepOp::kReturn;
  Node* target = nullptr;
  Node* source = nullptr;
  std::vector<std::wstring> tuple;  // labels
  Constant value;
  int argument = -1;  // index of the argument that gives the value, or -1
  double scale = 1;
  int scaleArgument = -1;
  int64_t milliseconds = 0;
  int code = 0;
  std::wstring message;
};

struct ProcedurePart {
  std::vector<Argument> arguments;
  std::vector<Step> body;
};

struct Node {
  int number = 0;
  std::wstring name;
  NodeKind kind = NodeKind::kContainer;
  int meType = 2;
  int identifierType = 0;
  bool compiled = true;
  Node* parent = nullptr;
  std::vector<Node*> children;  // an alias lists a node twice
  size_t childCursor = 0;       // where MeNext last was among `children`
  std::map<int, std::wstring> attributes;
  int flags = 0;
  int dataVersion = 1;
  std::wstring unit;
  Node* indexSet = nullptr;  // index nodes: the set they range over
  std::unique_ptr<SetPart> set;
  std::unique_ptr<ValuePart> values;
  std::unique_ptr<ProcedurePart> procedure;
};

struct Project {
  int handle = 0;
  std::vector<std::unique_ptr<Node>> nodes;  // owns every node, hidden ones too
  std::vector<Node*> roots;
  std::unordered_map<std::wstring, Node*> byName;
  std::unordered_map<int, Node*> byNumber;
};

// Sets, calendars and indices.
bool isSetLike(const Node* node);
// The set a set-like node stands for in set and value operations (an index's set), else null.
Node* setOf(const Node* node);
// The set a set-like node's elements are checked against: an index's set, a subset's superset,
// a root set itself.
Node* declarationSet(const Node* node);
// Sets, indices and identifiers with values: what handles and values can be made of.
bool isDataIdentifier(const Node* node);
bool isReadOnly(const Node* node);
int dimensionOf(const Node* node);
int storageOf(const Node* node);
// The set that tuple position `position` of an identifier ranges over.
Node* positionSet(const Node* node, int position);
// The calendar a calendar, a subset of one or an index over one belongs to, else null.
Node* calendarOf(const Node* node);
// What IdentifierDataVersion reports: a set-like node's set's version; an identifier's own bumps
// plus the changes its value store counted.
int dataVersionOf(const Node* node);
size_t valueBytes(const Project& project);

}  // namespace standin
