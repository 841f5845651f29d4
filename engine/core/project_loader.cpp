/*
 * Builds a Project from JSON text and reports the first problem as a path into the document with a
 * message. Loader::run first reads the node tree: it gives each node a number from the caller's
 * counter, registers it by name and number, and remembers its JSON and path. It then resolves in
 * three passes over the nodes read: sets (superset chains, labels, calendars), then values
 * (domains, defaults, data), then procedures (arguments, steps). That order lets values check
 * labels against filled sets and lets steps check targets' dimensions. Each problem throws
 * LoadError, and loadProject turns it into a message, returning null and leaving the counter
 * untouched.
 */
#include "project_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "data_ops.h"
#include "dates.h"
#include "last_error.h"
#include "text.h"

namespace standin {
namespace {

using nlohmann::json;
using text::Msg;

// Checked in resolveProcedure before any argument is read.
constexpr int kMaxArguments = 1024;
// A day calendar reaches this at about 2738 years of days, an hour calendar at about 114 years.
constexpr int64_t kMaxCalendarElements = 1000000;
// The loader reads the node tree, and the engine walks the sets below a set, one level per call:
// both depths are bounded.
constexpr int kMaxNesting = 64;

// `where` is a slash path such as "/roots/0/children/2/name"; `what` is the message shown after
// it.
struct LoadError {
  std::string where;
  std::wstring what;
};

struct KindInfo {
  const char* name;
  NodeKind kind;
  int meType;
  int identifierType;
};

// Default ME type and identifier type per kind name. The node keys "me_type" and "identifier_type"
// override them, and a subset without "identifier_type" gets 2 in resolveSetPart.
constexpr KindInfo kKinds[] = {
    {"container", NodeKind::kContainer, 2, 0},
    {"set", NodeKind::kSet, 1, 1},
    {"calendar", NodeKind::kCalendar, 1, 1},
    {"index", NodeKind::kIndex, 4, 60},
    {"parameter", NodeKind::kParameter, 10, 30},
    {"variable", NodeKind::kVariable, 20, 40},
    {"type51", NodeKind::kType51, 30, 51},
    {"element_parameter", NodeKind::kElementParameter, 11, 31},
    {"string_parameter", NodeKind::kStringParameter, 12, 32},
    {"procedure", NodeKind::kProcedure, 100, 0},
};

// The keys each kind takes besides the common ones.
std::set<std::string> keysOf(NodeKind kind) {
  // Any key outside this set makes checkKeys fail with "unknown key". kArgument nodes are never
  // read from the tree, so they add nothing.
  std::set<std::string> keys{"name", "kind", "me_type", "identifier_type", "attributes", "compiled"};
  auto add = [&](std::initializer_list<const char*> more) { keys.insert(more.begin(), more.end()); };
  switch (kind) {
    case NodeKind::kContainer:
      add({"children"});
      break;
    case NodeKind::kSet:
      add({"children", "elements", "subset_of", "readonly", "flags"});
      break;
    case NodeKind::kCalendar:
      add({"children", "begin", "end", "unit", "format", "flags"});
      break;
    case NodeKind::kIndex:
      add({"flags"});
      break;
    case NodeKind::kParameter:
    case NodeKind::kVariable:
    case NodeKind::kType51:
      add({"index", "storage", "default", "data", "flags"});
      break;
    case NodeKind::kElementParameter:
      add({"index", "range", "default", "data", "flags"});
      break;
    case NodeKind::kStringParameter:
      add({"index", "default", "data", "flags"});
      break;
    case NodeKind::kProcedure:
      add({"children", "arguments", "body"});
      break;
    case NodeKind::kArgument:
      break;
  }
  return keys;
}

std::wstring wide(const std::string& utf8) { return text::fromUtf8(utf8); }

// Builds error paths, for example at("/roots", 0) gives "/roots/0" and at("/roots/0", "name")
// gives "/roots/0/name".
std::string at(const std::string& where, const std::string& key) { return where + "/" + key; }
std::string at(const std::string& where, size_t index) { return where + "/" + std::to_string(index); }

class Loader {
 public:
  // `next_` continues the caller's numbering, so node numbers stay unique across loads.
  explicit Loader(int firstNumber) : next_(firstNumber), project_(std::make_shared<Project>()) {}

  std::shared_ptr<Project> run(const json& doc) {
    checkKeys(doc, "", {"roots"});
    const json& roots = member(doc, "", "roots");
    if (!roots.is_array()) error("/roots", L"must be an array of nodes");
    // Roots are level 1; each children array adds one level.
    for (size_t i = 0; i < roots.size(); ++i)
      project_->roots.push_back(readNode(roots[i], at("/roots", i), nullptr, 1));
    const std::vector<Node*> nodes = treeNodes();
    // Sets come first because values and argument defaults test membership in them.
    for (Node* node : nodes) {
      if (node->set) resolveSet(node);
    }
    // Values come before procedures because readStep needs each target's domain to know its
    // dimension.
    for (Node* node : nodes) {
      if (node->values) resolveValues(node);
    }
    for (Node* node : nodes) {
      if (node->procedure) resolveProcedure(node);
    }
    return project_;
  }

  // The first number not yet given out; loadProject writes it back only on success.
  int next() const { return next_; }

 private:
  [[noreturn]] static void error(const std::string& where, std::wstring what) {
    // An empty path means the document itself and is shown as "/".
    throw LoadError{where.empty() ? "/" : where, std::move(what)};
  }

  static const json& member(const json& object, const std::string& where, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) error(where, Msg() << L"the key '" << wide(key) << L"' is missing");
    return *it;
  }

  static void checkKeys(const json& object, const std::string& where, const std::set<std::string>& allowed) {
    // Non-objects are rejected before their keys are looked at.
    if (!object.is_object()) error(where, L"must be an object");
    for (const auto& item : object.items()) {
      if (allowed.count(item.key()) == 0) error(at(where, item.key()), L"unknown key");
    }
  }

  static std::wstring textAt(const json& value, const std::string& where) {
    if (!value.is_string()) error(where, L"must be a text");
    return wide(value.get<std::string>());
  }

  static int64_t integerAt(const json& value, const std::string& where) {
    // Unsigned values above INT64_MAX also pass is_number_integer, so they are refused first.
    // Non-integral numbers such as 1.5 fail the second test.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      error(where, L"is beyond the 64-bit integer range");
    }
    if (!value.is_number_integer()) error(where, L"must be an integer");
    return value.get<int64_t>();
  }

  static int intAt(const json& value, const std::string& where) {
    const int64_t v = integerAt(value, where);
    // For example, 3000000000 is a valid 64-bit integer but is refused here.
    if (v < INT32_MIN || v > INT32_MAX) error(where, L"is beyond the 32-bit integer range");
    return static_cast<int>(v);
  }

  static double numberAt(const json& value, const std::string& where) {
    // Integers are accepted too and converted to double.
    if (!value.is_number()) error(where, L"must be a number");
    return value.get<double>();
  }

  static bool boolAt(const json& value, const std::string& where) {
    if (!value.is_boolean()) error(where, L"must be true or false");
    return value.get<bool>();
  }

  static std::wstring labelAt(const json& value, const std::string& where) {
    std::wstring label = textAt(value, where);
    if (label.empty()) error(where, L"an element label cannot be empty");
    // The length is counted in wchar_t units of the converted text.
    if (label.size() > kMaxLabelUnits) {
      error(where,
            Msg() << L"the label has " << label.size() << L" characters, more than " << kMaxLabelUnits);
    }
    return label;
  }

  // The node at `where`, `level` levels deep (a root is level 1).
  Node* readNode(const json& j, const std::string& where, Node* parent, int level) {
    // The depth limit is tested before the node is looked at, so a deep tree stops at the first
    // node too deep.
    if (level > kMaxNesting) {
      error(where, Msg() << L"the node lies " << level << L" levels deep, more than " << kMaxNesting);
    }
    if (!j.is_object()) error(where, L"must be a node object");
    const std::wstring name = textAt(member(j, where, "name"), at(where, "name"));
    if (name.empty()) error(at(where, "name"), L"a name cannot be empty");
    // The kind is read leniently here. A missing kind is then reported at the node, and a
    // non-string kind is reported as the unknown kind '' at its "kind" path.
    const std::string kindName =
        j.contains("kind") && j["kind"].is_string() ? j["kind"].get<std::string>() : "";
    const auto info = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [&](const KindInfo& k) { return kindName == k.name; });
    if (!j.contains("kind")) error(where, L"the key 'kind' is missing");
    if (info == std::end(kKinds))
      error(at(where, "kind"), Msg() << L"unknown kind '" << wide(kindName) << L"'");
    // Allowed keys depend on the kind, so they are checked only once the kind is known.
    checkKeys(j, where, keysOf(info->kind));
    // Names are unique across the whole project, not only among siblings, because references by
    // name go through `byName`.
    if (project_->byName.count(name) != 0) {
      error(at(where, "name"), Msg() << L"the name " << text::quoted(name) << L" is used twice");
    }

    // The project owns the node before it is filled, so a later error still frees it with the
    // project.
    auto owned = std::make_unique<Node>();
    Node* node = owned.get();
    project_->nodes.push_back(std::move(owned));
    node->number = next_++;
    node->name = name;
    node->kind = info->kind;
    node->parent = parent;
    node->meType = j.contains("me_type") ? intAt(j["me_type"], at(where, "me_type")) : info->meType;
    node->identifierType = info->identifierType;
    if (j.contains("identifier_type"))
      node->identifierType = intAt(j["identifier_type"], at(where, "identifier_type"));
    if (j.contains("compiled")) node->compiled = boolAt(j["compiled"], at(where, "compiled"));
    if (j.contains("flags")) node->flags = intAt(j["flags"], at(where, "flags"));
    project_->byName.emplace(name, node);
    project_->byNumber.emplace(node->number, node);
    where_[node] = where;
    // Points into the parsed document, which loadProject keeps alive for the whole run; the
    // resolve passes read the node's keys from it.
    json_[node] = &j;

    if (j.contains("attributes")) readAttributes(node, j["attributes"], at(where, "attributes"));
    switch (node->kind) {
      case NodeKind::kSet:
      case NodeKind::kCalendar:
        node->set = std::make_unique<SetPart>();
        break;
      case NodeKind::kIndex:
        // An index must be a direct child of a set or calendar, and that parent becomes its set.
        if (parent == nullptr || (parent->kind != NodeKind::kSet && parent->kind != NodeKind::kCalendar)) {
          error(where, Msg() << L"the index " << text::quoted(name)
                             << L" must be a child of the set it ranges over");
        }
        node->indexSet = parent;
        break;
      case NodeKind::kProcedure:
        node->procedure = std::make_unique<ProcedurePart>();
        break;
      case NodeKind::kContainer:
      case NodeKind::kArgument:
        break;
      // Parameters, variables, type51 identifiers, element parameters and string parameters get a
      // value part, filled in resolveValues.
      default:
        node->values = std::make_unique<ValuePart>();
        break;
    }
    // Children are read after the node is registered, so a child can never reuse its parent's
    // name.
    if (j.contains("children")) readChildren(node, j["children"], at(where, "children"), level + 1);
    return node;
  }

  void readChildren(Node* node, const json& children, const std::string& where, int level) {
    if (!children.is_array()) error(where, L"must be an array of nodes");
    for (size_t i = 0; i < children.size(); ++i) {
      const json& child = children[i];
      const std::string childWhere = at(where, i);
      // An object holding only "alias" lists an earlier sibling again without making a new node or
      // number. For example, children [A, {"alias": "A"}] gives the children A, A.
      if (child.is_object() && child.contains("alias")) {
        checkKeys(child, childWhere, {"alias"});
        const std::wstring target = textAt(child["alias"], at(childWhere, "alias"));
        const auto earlier = std::find_if(node->children.begin(), node->children.end(),
                                          [&](const Node* sibling) { return sibling->name == target; });
        if (earlier == node->children.end()) {
          error(at(childWhere, "alias"), Msg() << text::quoted(target) << L" is not an earlier sibling");
        }
        node->children.push_back(*earlier);
        continue;
      }
      node->children.push_back(readNode(child, childWhere, node, level));
    }
  }

  void readAttributes(Node* node, const json& attributes, const std::string& where) {
    if (!attributes.is_object()) error(where, L"must be an object of attribute id to text");
    for (const auto& item : attributes.items()) {
      const std::string key = item.key();
      int id = 0;
      // At most five digits keeps stoi in range, and leading zeros are allowed, so "07" is
      // attribute 7. Ids are then limited to 1 to 16.
      const bool numeric = !key.empty() && key.size() < 6 &&
                           std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (numeric) id = std::stoi(key);
      if (!numeric || id < 1 || id > 16) error(at(where, key), L"unknown attribute id (1 to 16)");
      node->attributes[id] = textAt(item.value(), at(where, key));
    }
  }

  std::vector<Node*> treeNodes() const {
    std::vector<Node*> nodes;
    // A copy is returned because readArgument appends hidden nodes to `project_->nodes` during the
    // procedure pass, which would invalidate iteration over that vector. Those hidden nodes are
    // not in the copy and are not resolved themselves.
    for (const auto& owned : project_->nodes) nodes.push_back(owned.get());
    return nodes;
  }

  // Looks a name up anywhere in the project, then lets `accept` check its kind.
  Node* reference(const json& j, const std::string& where, const wchar_t* what, bool (*accept)(const Node*)) {
    const std::wstring name = textAt(j, where);
    const auto it = project_->byName.find(name);
    if (it == project_->byName.end()) error(where, Msg() << L"no node is named " << text::quoted(name));
    if (!accept(it->second)) error(where, Msg() << text::quoted(name) << L" is not " << what);
    return it->second;
  }

  static bool isSet(const Node* n) { return n->kind == NodeKind::kSet || n->kind == NodeKind::kCalendar; }
  static bool isDomainEntry(const Node* n) { return isSet(n) || n->kind == NodeKind::kIndex; }
  static bool isNumericData(const Node* n) {
    // Excludes string and element-valued identifiers, which copy steps cannot scale.
    return n->values != nullptr && n->values->storage != 4 && n->values->range == nullptr;
  }

  // Resolves `node` after the sets above it. Their chain is walked without recursion and bounded
  // like the node tree: the engine recurses through the sets below one when it removes an element.
  void resolveSet(Node* node) {
    std::vector<Node*> chain;  // `node` and the unresolved sets above it, upwards
    Node* super = nullptr;     // the resolved set the chain hangs from, if any
    for (Node* set = node; set != nullptr;) {
      // States: 0 not yet seen, 1 on the chain being walked, 2 resolved. A set without "subset_of"
      // ends the walk as a root.
      const int state = setState_[set];
      if (state == 2) {
        super = set;
        break;
      }
      const std::string& where = where_[set];
      // Meeting a set already on this chain means the subset_of links form a cycle. For example, A
      // subset_of B and B subset_of A fails when A is reached again.
      if (state == 1)
        error(where, Msg() << L"the set " << text::quoted(set->name) << L" is its own superset");
      setState_[set] = 1;
      chain.push_back(set);
      const json& j = *json_[set];
      set = j.contains("subset_of") ? reference(j["subset_of"], at(where, "subset_of"), L"a set", &isSet)
                                    : nullptr;
    }
    // The chain is resolved top-down, so each set's superset already has its members and label
    // table.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      Node* set = *it;
      // A root set has depth 0 and each subset_of step adds 1, so the 65th level below a root is
      // refused.
      const int depth = super == nullptr ? 0 : subsetDepth_[super] + 1;
      if (depth > kMaxNesting) {
        error(at(where_[set], "subset_of"), Msg() << L"the set " << text::quoted(set->name) << L" lies "
                                                  << depth << L" subsets below its root set, more than "
                                                  << kMaxNesting);
      }
      subsetDepth_[set] = depth;
      resolveSetPart(set, super);
      setState_[set] = 2;
      super = set;
    }
  }

  // The set's own part, once its superset (null for a root set) is resolved.
  void resolveSetPart(Node* node, Node* super) {
    const std::string& where = where_[node];
    const json& j = *json_[node];
    SetPart& part = *node->set;
    // A subset shares its root's label table and root node, and is registered among its superset's
    // subsets.
    if (super != nullptr) {
      part.superset = super;
      part.root = super->set->root;
      part.labels = super->set->labels;
      super->set->subsets.push_back(node);
      if (!j.contains("identifier_type")) node->identifierType = 2;
    } else {
      part.ownLabels = std::make_unique<LabelTable>();
      part.labels = part.ownLabels.get();
      part.root = node;
    }
    if (j.contains("readonly") && boolAt(j["readonly"], at(where, "readonly"))) part.readOnly = true;
    // Calendars take no "elements" key and are always read-only.
    if (node->kind == NodeKind::kCalendar) {
      buildCalendar(node, j, where);
      part.readOnly = true;
    } else if (j.contains("elements")) {
      const json& elements = j["elements"];
      const std::string elementsWhere = at(where, "elements");
      if (!elements.is_array()) error(elementsWhere, L"must be an array of labels");
      // A root set adds new labels and refuses repeats. A subset takes only labels whose elements
      // are members of its superset; an unknown label gives element 0, which is never a member.
      for (size_t i = 0; i < elements.size(); ++i) {
        const std::wstring label = labelAt(elements[i], at(elementsWhere, i));
        int32_t element = part.labels->find(label);
        if (part.superset == nullptr) {
          if (element != 0)
            error(at(elementsWhere, i), Msg() << L"the label " << text::quoted(label) << L" is used twice");
          element = part.labels->add(label);
        } else if (!part.superset->set->members.contains(element)) {
          error(at(elementsWhere, i), Msg() << text::quoted(label) << L" is not an element of "
                                            << text::quoted(part.superset->name));
        }
        // Catches a label repeated within a subset, which the superset test above lets through.
        if (!part.members.add(element)) {
          error(at(elementsWhere, i), Msg() << L"the label " << text::quoted(label) << L" is used twice");
        }
      }
    }
    // Mirrors read-only into the flags, which isReadOnly also reads.
    if (part.readOnly) node->flags |= 0x10;
  }

  void buildCalendar(Node* node, const json& j, const std::string& where) {
    // A missing unit means "day"; a non-string unit becomes "?", which the check below refuses.
    const std::string unit =
        j.contains("unit") ? j["unit"].is_string() ? j["unit"].get<std::string>() : "?" : "day";
    if (unit != "day" && unit != "hour") error(at(where, "unit"), L"must be \"day\" or \"hour\"");
    const int64_t step = unit == "day" ? 86400 : 3600;
    auto date = [&](const char* key) {
      const std::string keyWhere = at(where, key);
      const json& value = member(j, where, key);
      if (!value.is_string()) error(keyWhere, L"must be a date text");
      const auto parsed = dates::parse(value.get<std::string>());
      if (!parsed)
        error(keyWhere, L"must be a date \"YYYY-MM-DD\", \"YYYY-MM-DD HH:MM\" or \"YYYY-MM-DD HH:MM:SS\"");
      const int64_t seconds = dates::toSeconds(*parsed);
      // The double modulo keeps the remainder non-negative for negative seconds. For example,
      // -3600 with step 86400 gives 82800, which is off the grid.
      if ((seconds % step + step) % step != 0)
        error(keyWhere, Msg() << L"is not on the grid of the unit " << wide(unit));
      return seconds;
    };
    const int64_t begin = date("begin");
    const int64_t end = date("end");
    if (end < begin) error(at(where, "end"), L"is before the begin");
    // Both ends are included. For example, begin 0 and end 172800 with step 86400 give 3 elements.
    const int64_t count = (end - begin) / step + 1;
    if (count > kMaxCalendarElements) {
      error(where, Msg() << L"the calendar would have " << count << L" elements, more than "
                         << kMaxCalendarElements);
    }
    const std::wstring pattern = j.contains("format") ? textAt(j["format"], at(where, "format"))
                                                      : (step == 86400 ? L"%Y-%m-%d" : L"%Y-%m-%d %H:%M");
    SetPart& part = *node->set;
    part.calendar = CalendarGrid{begin, step, static_cast<int32_t>(count)};
    for (int64_t k = 0; k < count; ++k) {
      const auto label = dates::format(pattern, dates::fromSeconds(begin + k * step));
      if (!label) error(at(where, "format"), L"only %Y %m %d %H %M %S and %% are known");
      if (label->empty() || label->size() > kMaxLabelUnits)
        error(at(where, "format"), L"makes labels of a bad length");
      // A format that leaves out a changing field repeats labels. For example, "%Y" on a day
      // calendar gives the same label for every day of a year.
      if (part.labels->find(*label) != 0) {
        error(at(where, "format"), Msg() << L"makes the label " << text::quoted(*label) << L" twice");
      }
      part.members.add(part.labels->add(*label));
    }
  }

  // The element of a label in the set, which must hold it.
  int32_t elementIn(const Node* set, const json& label, const std::string& where) {
    const std::wstring text = labelAt(label, where);
    const int32_t element = set->set->labels->find(text);
    // An unknown label gives 0 from find, which contains rejects, so unknown and non-member labels
    // fail alike.
    if (!set->set->members.contains(element)) {
      error(where, Msg() << text::quoted(text) << L" is not an element of " << text::quoted(set->name));
    }
    return element;
  }

  void resolveValues(Node* node) {
    const std::string& where = where_[node];
    const json& j = *json_[node];
    ValuePart& values = *node->values;
    // Element parameters always store element numbers as integers; string parameters always use
    // storage 4. Other kinds default to double unless "storage" is given.
    if (node->kind == NodeKind::kElementParameter) {
      values.storage = 2;
      values.range = reference(member(j, where, "range"), at(where, "range"), L"a set", &isSet);
    } else if (node->kind == NodeKind::kStringParameter) {
      values.storage = 4;
    } else if (j.contains("storage")) {
      values.storage =
          storageAt(j["storage"], at(where, "storage"), {{"double", 1}, {"integer", 2}, {"binary", 3}});
    }
    if (j.contains("index")) {
      const json& index = j["index"];
      const std::string indexWhere = at(where, "index");
      if (!index.is_array()) error(indexWhere, L"must be an array of index names");
      if (index.size() > static_cast<size_t>(kMaxDimension)) {
        error(indexWhere, Msg() << L"has " << index.size() << L" indices, more than " << kMaxDimension);
      }
      for (size_t i = 0; i < index.size(); ++i) {
        Node* entry = reference(index[i], at(indexWhere, i), L"an index or a set", &isDomainEntry);
        values.domain.push_back(entry);
        // The declared entry is kept, along with the set it ranges over: an index maps to its
        // parent set, a set to itself.
        values.domainSets.push_back(setOf(entry));
      }
    }
    // The row store is created from the final dimension before any data row or default is read.
    values.rows = RowStore::create(static_cast<int>(values.domain.size()));
    if (j.contains("default")) {
      const std::string defaultWhere = at(where, "default");
      if (values.storage == 4) {
        values.defaultText = textAt(j["default"], defaultWhere);
        // The narrow copy is made once here, so AttributeDefault can hand it out.
        values.defaultNarrow = text::narrow(values.defaultText);
      } else {
        values.defaultBits = valueBits(node, j["default"], defaultWhere);
      }
    }
    if (j.contains("data")) readData(node, j["data"], at(where, "data"));
  }

  static int storageAt(const json& value, const std::string& where,
                       std::initializer_list<std::pair<const char*, int>> names) {
    // A storage may be given by name or by code, so "integer" and 2 are the same. A miss lists
    // "double (1), integer (2), binary (3)".
    for (const auto& [name, code] : names) {
      if ((value.is_string() && value.get<std::string>() == name) ||
          (value.is_number_integer() && value.get<int64_t>() == code)) {
        return code;
      }
    }
    std::wstring known;
    for (const auto& [name, code] : names) {
      known += (Msg() << (known.empty() ? L"" : L", ") << wide(name) << L" (" << code << L")").str();
    }
    error(where, Msg() << L"must be one of " << known);
  }

  // A value of a numeric or element-valued identifier, as stored bits.
  uint64_t valueBits(const Node* node, const json& value, const std::string& where) {
    const ValuePart& values = *node->values;
    // Element-valued identifiers store the element number of the label within their range.
    if (values.range != nullptr) return static_cast<uint64_t>(elementIn(values.range, value, where));
    if (values.storage == 1) {
      const double real = numberAt(value, where);
      uint64_t bits = 0;
      // Doubles are stored as their bit pattern, which copyStep reads back the same way.
      std::memcpy(&bits, &real, sizeof bits);
      return bits;
    }
    const int64_t integer = integerAt(value, where);
    if (values.storage == 3 && integer != 0 && integer != 1) error(where, L"a binary value must be 0 or 1");
    return static_cast<uint64_t>(integer);
  }

  void readData(Node* node, const json& data, const std::string& where) {
    if (!data.is_array()) error(where, L"must be an array of [tuple, value] pairs");
    const int dimension = dimensionOf(node);
    // At least one slot, so `tuple.data()` points at storage even for a scalar. A scalar's tuple
    // stays {0} for every row.
    std::vector<int32_t> tuple(static_cast<size_t>(std::max(dimension, 1)));
    for (size_t r = 0; r < data.size(); ++r) {
      const std::string rowWhere = at(where, r);
      const json& row = data[r];
      if (!row.is_array() || row.size() != 2 || !row[0].is_array())
        error(rowWhere, L"must be a pair [tuple, value]");
      const json& labels = row[0];
      // The label count must match the dimension exactly; a scalar takes an empty tuple [].
      if (labels.size() != static_cast<size_t>(dimension)) {
        error(at(rowWhere, 0), Msg() << L"a tuple of " << node->name << L" has " << dimension
                                     << L" labels, not " << labels.size());
      }
      for (int p = 0; p < dimension; ++p) {
        tuple[static_cast<size_t>(p)] = elementIn(positionSet(node, p), labels[static_cast<size_t>(p)],
                                                  at(at(rowWhere, 0), static_cast<size_t>(p)));
      }
      // Because a scalar's tuple is always {0}, a second data row for a scalar is reported as
      // given twice.
      if (!seenTuple(node, tuple)) {
        error(at(rowWhere, 0), L"the tuple is given twice");
      }
      if (node->values->storage == 4) {
        data::storeText(node, tuple.data(), textAt(row[1], at(rowWhere, 1)));
      } else {
        data::storeBits(*project_, node, tuple.data(), valueBits(node, row[1], at(rowWhere, 1)));
      }
    }
    // Loaded data counts as the starting state: the version returns to 1 and the store's change
    // count to 0, so dataVersionOf reports 1.
    node->dataVersion = 1;
    node->values->rows->resetChanges();
  }

  // Tuples equal to the default are not stored, so duplicates are also tracked here.
  bool seenTuple(const Node* node, const std::vector<int32_t>& tuple) {
    // A per-node set of the tuples already read; insert reports false for a repeat.
    return seen_[node].insert(tuple).second;
  }

  void resolveProcedure(Node* node) {
    const std::string& where = where_[node];
    const json& j = *json_[node];
    ProcedurePart& procedure = *node->procedure;
    // Arguments are read before the body because steps find arguments by name.
    if (j.contains("arguments")) {
      const json& arguments = j["arguments"];
      const std::string argumentsWhere = at(where, "arguments");
      if (!arguments.is_array()) error(argumentsWhere, L"must be an array of arguments");
      if (arguments.size() > static_cast<size_t>(kMaxArguments)) {
        error(argumentsWhere,
              Msg() << L"has " << arguments.size() << L" arguments, more than " << kMaxArguments);
      }
      for (size_t i = 0; i < arguments.size(); ++i)
        procedure.arguments.push_back(readArgument(node, arguments[i], at(argumentsWhere, i)));
    }
    if (j.contains("body")) {
      const json& body = j["body"];
      const std::string bodyWhere = at(where, "body");
      if (!body.is_array()) error(bodyWhere, L"must be an array of steps");
      for (size_t i = 0; i < body.size(); ++i)
        procedure.body.push_back(readStep(node, body[i], at(bodyWhere, i)));
    }
  }

  Argument readArgument(const Node* procedure, const json& j, const std::string& where) {
    checkKeys(j, where, {"name", "storage", "range", "type", "optional", "flags", "handle", "default"});
    Argument argument;
    argument.name = textAt(member(j, where, "name"), at(where, "name"));
    if (argument.name.empty()) error(at(where, "name"), L"a name cannot be empty");
    // Argument names must differ only from the earlier arguments of the same procedure; they may
    // match node names.
    for (const Argument& other : procedure->procedure->arguments) {
      if (other.name == argument.name)
        error(at(where, "name"),
              Msg() << L"the argument name " << text::quoted(argument.name) << L" is used twice");
    }
    if (j.contains("range")) argument.range = reference(j["range"], at(where, "range"), L"a set", &isSet);
    argument.storage = j.contains("storage") ? storageAt(j["storage"], at(where, "storage"),
                                                         {{"double", 1}, {"integer", 2}, {"string", 4}})
                                             : (argument.range != nullptr ? 2 : 1);
    if (argument.range != nullptr && argument.storage != 2)
      error(at(where, "storage"), L"an element argument has integer storage");
    // Type defaults: 31 for element arguments, 32 for text, 30 otherwise, matching the identifier
    // types of element, string and plain parameters. "type" overrides it.
    argument.type = argument.range != nullptr ? 31 : argument.storage == 4 ? 32 : 30;
    if (j.contains("type")) argument.type = intAt(j["type"], at(where, "type"));
    if (j.contains("flags")) {
      const int flags = intAt(j["flags"], at(where, "flags"));
      // For example, 0x90 is accepted and 0x01 is refused.
      if ((flags & ~0xF0) != 0) error(at(where, "flags"), L"flags must lie within 0xF0 (bits 4 to 7)");
      argument.flags = flags;
    }
    // "optional" sets bit 0x80, which Argument::optional reads.
    if (j.contains("optional") && boolAt(j["optional"], at(where, "optional"))) argument.flags |= 0x80;
    if (j.contains("handle")) argument.hasHandle = boolAt(j["handle"], at(where, "handle"));
    if (j.contains("default"))
      argument.defaultValue = constantFor(argument, j["default"], at(where, "default"));

    // Each argument gets a hidden scalar node for its handle. It is owned by the project but not
    // numbered, named in `byName` or `byNumber`, or linked into the tree.
    auto owned = std::make_unique<Node>();
    Node* hidden = owned.get();
    project_->nodes.push_back(std::move(owned));
    hidden->kind = NodeKind::kArgument;
    hidden->name = argument.name;
    hidden->meType = 0;
    hidden->identifierType = argument.type;
    hidden->values = std::make_unique<ValuePart>();
    hidden->values->storage = argument.storage;
    hidden->values->range = argument.range;
    hidden->values->rows = RowStore::create(0);
    const Constant& d = argument.defaultValue;
    if (argument.storage == 4) {
      hidden->values->defaultText = d.text;
      hidden->values->defaultNarrow = text::narrow(d.text);
    } else if (argument.range != nullptr) {
      // An element default is stored as the element number of its label; without a default the
      // value is 0.
      hidden->values->defaultBits = d.kind == Constant::Kind::kText
                                        ? static_cast<uint64_t>(argument.range->set->labels->find(d.text))
                                        : 0;
    } else if (argument.storage == 1) {
      // Integer defaults of a double argument are converted, so 2 becomes 2.0.
      const double real = d.kind == Constant::Kind::kReal ? d.real : static_cast<double>(d.integer);
      std::memcpy(&hidden->values->defaultBits, &real, sizeof real);
    } else {
      hidden->values->defaultBits = static_cast<uint64_t>(d.integer);
    }
    argument.identifier = hidden;
    return argument;
  }

  // An argument's default: a number, a text, or a label of its range.
  Constant constantFor(const Argument& argument, const json& value, const std::string& where) {
    Constant c;
    if (argument.range != nullptr) {
      c.kind = Constant::Kind::kText;
      c.text = labelAt(value, where);
      // Called only to check that the label is a member of the range; the label text is what is
      // kept.
      elementIn(argument.range, value, where);
    } else if (argument.storage == 4) {
      c.kind = Constant::Kind::kText;
      c.text = textAt(value, where);
    } else if (argument.storage == 2) {
      c.kind = Constant::Kind::kInteger;
      c.integer = integerAt(value, where);
    } else {
      c.kind = Constant::Kind::kReal;
      c.real = numberAt(value, where);
    }
    return c;
  }

  static Constant constantAt(const json& value, const std::string& where) {
    Constant c;
    // The kind follows the JSON type. Integers go through integerAt, so values beyond the 64-bit
    // range are refused; other numbers become reals.
    if (value.is_string()) {
      c.kind = Constant::Kind::kText;
      c.text = wide(value.get<std::string>());
    } else if (value.is_number_integer()) {
      c.kind = Constant::Kind::kInteger;
      c.integer = integerAt(value, where);
    } else if (value.is_number()) {
      c.kind = Constant::Kind::kReal;
      c.real = value.get<double>();
    } else {
      error(where, L"must be a number or a text");
    }
    return c;
  }

  int argumentIndex(const Node* procedure, const json& value, const std::string& where) {
    const std::wstring name = textAt(value, where);
    const auto& arguments = procedure->procedure->arguments;
    // Returns the position of the named argument, which steps store instead of the name.
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (arguments[i].name == name) return static_cast<int>(i);
    }
    error(where, Msg() << L"the procedure has no argument " << text::quoted(name));
  }

  Step readStep(const Node* procedure, const json& j, const std::string& where) {
    if (!j.is_object()) error(where, L"must be a step object");
    // A missing or non-string "op" becomes empty and is reported as the unknown step ''.
    const std::string op = j.contains("op") && j["op"].is_string() ? j["op"].get<std::string>() : "";
    Step step;
    const auto& arguments = procedure->procedure->arguments;
    auto argumentOf = [&](const char* key) { return argumentIndex(procedure, j[key], at(where, key)); };
    if (op == "assign") {
      checkKeys(j, where, {"op", "target", "tuple", "value", "argument"});
      step.op = StepOp::kAssign;
      step.target = reference(member(j, where, "target"), at(where, "target"), L"an identifier with data",
                              &isDataIdentifier);
      if (j.contains("tuple")) {
        const json& tuple = j["tuple"];
        if (!tuple.is_array()) error(at(where, "tuple"), L"must be an array of labels");
        for (size_t i = 0; i < tuple.size(); ++i)
          step.tuple.push_back(labelAt(tuple[i], at(at(where, "tuple"), i)));
      }
      // Only the label count is checked here; whether each label belongs to its set is checked
      // when the step runs. Set targets take one label.
      if (step.tuple.size() != static_cast<size_t>(dimensionOf(step.target))) {
        error(at(where, "tuple"), Msg() << text::quoted(step.target->name) << L" takes "
                                        << dimensionOf(step.target) << L" labels, not " << step.tuple.size());
      }
      // The equality holds when both keys or neither are present, and both cases are refused.
      if (j.contains("value") == j.contains("argument"))
        error(where, L"an assign step takes either 'value' or 'argument'");
      const int storage = storageOf(step.target);
      const bool elementTarget = step.target->values != nullptr && step.target->values->range != nullptr;
      if (j.contains("value")) {
        step.value = constantAt(j["value"], at(where, "value"));
        const bool textValue = step.value.kind == Constant::Kind::kText;
        // A text constant is required exactly when the target stores texts or elements (given as a
        // label). A set target reports storage 3 and no range, so it takes a number.
        if (textValue != (storage == 4 || elementTarget))
          error(at(where, "value"), L"does not fit the target's values");
      } else {
        step.argument = argumentOf("argument");
        const Argument& a = arguments[static_cast<size_t>(step.argument)];
        // Text targets need text arguments, element targets need element arguments, and numeric
        // targets need numeric, non-element arguments.
        const bool fits = storage == 4    ? a.storage == 4
                          : elementTarget ? a.range != nullptr
                                          : (a.storage != 4 && a.range == nullptr);
        if (!fits) error(at(where, "argument"), L"the argument does not fit the target's values");
      }
    } else if (op == "empty") {
      checkKeys(j, where, {"op", "target"});
      step.op = StepOp::kEmpty;
      step.target = reference(member(j, where, "target"), at(where, "target"), L"an identifier with data",
                              &isDataIdentifier);
    } else if (op == "copy") {
      checkKeys(j, where, {"op", "source", "target", "scale", "scale_argument"});
      step.op = StepOp::kCopy;
      step.source =
          reference(member(j, where, "source"), at(where, "source"), L"a numeric identifier", &isNumericData);
      step.target =
          reference(member(j, where, "target"), at(where, "target"), L"a numeric identifier", &isNumericData);
      // Source and target may be the same identifier; copyStep handles that by collecting rows
      // first.
      if (dimensionOf(step.source) != dimensionOf(step.target))
        error(where, L"source and target differ in their number of indices");
      // With neither key given, the scale stays 1.
      if (j.contains("scale") && j.contains("scale_argument"))
        error(where, L"a copy step takes 'scale' or 'scale_argument'");
      if (j.contains("scale")) step.scale = numberAt(j["scale"], at(where, "scale"));
      if (j.contains("scale_argument")) {
        step.scaleArgument = argumentOf("scale_argument");
        const Argument& a = arguments[static_cast<size_t>(step.scaleArgument)];
        if (a.storage == 4 || a.range != nullptr)
          error(at(where, "scale_argument"), L"must be a numeric argument");
      }
    } else if (op == "return") {
      checkKeys(j, where, {"op", "value", "argument"});
      step.op = StepOp::kReturn;
      if (j.contains("value") == j.contains("argument"))
        error(where, L"a return step takes either 'value' or 'argument'");
      if (j.contains("value")) {
        step.value.kind = Constant::Kind::kInteger;
        // A constant return value is range-checked here; a value from an argument is checked when
        // the step runs.
        step.value.integer = intAt(j["value"], at(where, "value"));
      } else {
        step.argument = argumentOf("argument");
        if (arguments[static_cast<size_t>(step.argument)].storage == 4)
          error(at(where, "argument"), L"cannot return a text");
      }
    } else if (op == "sleep") {
      checkKeys(j, where, {"op", "ms"});
      step.op = StepOp::kSleep;
      step.milliseconds = integerAt(member(j, where, "ms"), at(where, "ms"));
      if (step.milliseconds < 0) error(at(where, "ms"), L"cannot be negative");
    } else if (op == "wait") {
      checkKeys(j, where, {"op", "timeout_ms"});
      step.op = StepOp::kWait;
      step.milliseconds =
          j.contains("timeout_ms") ? integerAt(j["timeout_ms"], at(where, "timeout_ms")) : 10000;
      if (step.milliseconds < 0) error(at(where, "timeout_ms"), L"cannot be negative");
    } else if (op == "fail") {
      checkKeys(j, where, {"op", "code", "message"});
      step.op = StepOp::kFail;
      step.code = intAt(member(j, where, "code"), at(where, "code"));
      // Codes 0 and 100 are refused for fail steps.
      if (step.code == 0 || step.code == 100)
        error(at(where, "code"), L"0 and 100 are not engine failure codes");
      if (j.contains("message")) step.message = textAt(j["message"], at(where, "message"));
    } else {
      error(at(where, "op"), Msg() << L"unknown step '" << wide(op) << L"'");
    }
    return step;
  }

  int next_;
  std::shared_ptr<Project> project_;
  // The document path of each node, used in the resolve passes' messages.
  std::unordered_map<const Node*, std::string> where_;
  std::unordered_map<const Node*, const json*> json_;
  // Resolution state per set, 0 until seen; see resolveSet.
  std::unordered_map<const Node*, int> setState_;
  std::unordered_map<const Node*, int> subsetDepth_;  // subset_of steps from the root set
  // Tuples read so far per identifier, used only for duplicate checks.
  std::unordered_map<const Node*, std::set<std::vector<int32_t>>> seen_;
};

}  // namespace

std::shared_ptr<Project> loadProject(std::string_view jsonText, int& nextNumber, std::wstring& error) {
  json doc;
  try {
    // Syntax errors are reported without a path, since no node has been read yet.
    doc = json::parse(jsonText.begin(), jsonText.end());
  } catch (const json::exception& e) {
    error = L"not valid JSON: " + text::fromUtf8(e.what());
    return nullptr;
  }
  Loader loader(nextNumber);
  try {
    // Any other library error, such as a failed conversion, is reported as a bad project without a
    // path.
    std::shared_ptr<Project> project = loader.run(doc);
    // The counter advances only on success, so a failed load gives out no numbers.
    nextNumber = loader.next();
    return project;
  } catch (const LoadError& e) {
    error = L"at " + text::fromUtf8(e.where) + L": " + e.what;
  } catch (const json::exception& e) {
    error = L"bad project: " + text::fromUtf8(e.what());
  }
  return nullptr;
}

}  // namespace standin
