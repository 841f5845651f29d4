// Reading project files: what each kind of node becomes, and bad files refused with their place
// named while the open project stays as it was.
#include <ostream>
#include <string>

#include "core_fixture.h"

namespace standin::testing {
namespace {

// A valid project: set `I` = {a, b} with index `i`, and parameter `p` over `i` with p(a) = 1.5.
// The bad-file cases open it first and check afterwards that it survived.
constexpr const char* kSmall = R"({"roots": [{"name": "M", "kind": "container", "children": [
  {"name": "I", "kind": "set", "elements": ["a", "b"], "children": [{"name": "i", "kind": "index"}]},
  {"name": "p", "kind": "parameter", "index": ["i"], "data": [[["a"], 1.5]]}]}]})";

// Wraps the given root nodes into a complete project document.
std::string node(const std::string& body) { return R"({"roots": [)" + body + "]}"; }

// A set `I` with the single element `a` and its index `i`, for cases that need an index to refer
// to.
std::string setI() {
  return R"({"name": "I", "kind": "set", "elements": ["a"], "children": [{"name": "i", "kind": "index"}]})";
}

// `levels` containers, each the only child of the one before.
std::string nestedContainers(int levels) {
  // Opens `levels` objects named n1, n2, … each inside the previous one's children, then closes
  // them all. With 2 levels, n2 is the only child of n1.
  std::string json;
  for (int level = 1; level <= levels; ++level) {
    json += R"({"name": "n)" + std::to_string(level) + R"(", "kind": "container", "children": [)";
  }
  for (int level = 1; level <= levels; ++level) json += "]}";
  return node(json);
}

// The pointer of the node `level` levels deep in nestedContainers.
std::wstring nestedPointer(int level) {
  // Level 1 is /roots/0, and each further level adds /children/0. Level 3 gives
  // /roots/0/children/0/children/0.
  std::wstring pointer = L"/roots/0";
  for (int k = 1; k < level; ++k) pointer += L"/children/0";
  return pointer;
}

// `count` sets S0, S1, ... listed as roots, each a subset of the next (`upwards`) or of the one before, so
// that the chain is listed from its bottom or from its root set.
std::string subsetChain(int count, bool upwards) {
  // The set whose would-be superset falls outside 0..count-1 gets elements ["a"] and is the root.
  // With count 3 upwards, S0 ⊂ S1 ⊂ S2 and S2 holds "a"; downwards, S0 is the root.
  std::string roots;
  for (int k = 0; k < count; ++k) {
    const int super = upwards ? k + 1 : k - 1;
    roots += (k ? ", " : "") + std::string(R"({"name": "S)") + std::to_string(k) + R"(", "kind": "set")";
    roots += super >= 0 && super < count ? R"(, "subset_of": "S)" + std::to_string(super) + R"("})"
                                         : std::string(R"(, "elements": ["a"]})");
  }
  return node(roots);
}

std::string nestedArrays(int levels) {
  // With 3 levels this gives `[[[]]]`.
  return std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']');
}

std::string nestedObjects(int levels) {
  // With 2 levels this gives `{"a": {"a": 0}}`.
  std::string json;
  for (int k = 0; k < levels; ++k) json += R"({"a": )";
  return json + "0" + std::string(static_cast<size_t>(levels), '}');
}

struct BadFile {
  const char* name;
  std::string json;
  std::wstring where;    // the JSON pointer the message names
  std::wstring problem;  // and what it says
};

// A failing case shows its name, not its file.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

// Each parameter value gets a fresh engine from CoreTest and a file of its own.
class BadFileTest : public CoreTest, public ::testing::WithParamInterface<BadFile> {};

// A bad file must be refused with code 1 and a message naming both its place and its problem,
// while the project already open keeps its handles and values.
TEST_P(BadFileTest, RefusedWithPlaceAndProjectKept) {
  int first = 0;
  ASSERT_EQ(VeltoProjectOpen<char>(write(kSmall).c_str(), &first), 1);
  const int p = handle(L"p");
  // Handle count taken before the failed open, to compare against afterwards.
  const int liveBefore = hooks::liveHandles(0);

  int second = -7;
  EXPECT_EQ(VeltoProjectOpen<char>(write(GetParam().json).c_str(), &second), 0);
  const LastError error = lastError();
  EXPECT_EQ(error.code, 1);
  EXPECT_NE(error.text.find(GetParam().where), std::wstring::npos) << hooks::toUtf8(error.text);
  EXPECT_NE(error.text.find(GetParam().problem), std::wstring::npos) << hooks::toUtf8(error.text);
  // The -7 sentinel shows that a refused open writes no project number.
  EXPECT_EQ(second, -7);

  // The first project is untouched: same handles, same values.
  EXPECT_EQ(hooks::liveHandles(0), liveBefore);
  // These new handles are made after the handle count was compared, so they cannot skew it.
  int tuple = element(handle(L"I"), L"a");
  EngineValueT<wchar_t> value{};
  ASSERT_EQ(VeltoValueRetrieve<wchar_t>(p, &tuple, &value), 1);
  EXPECT_EQ(value.real, 1.5);
  EXPECT_EQ(VeltoProjectClose(first, 0), 1);
}

// `n` arguments named a0, a1, … as comma-separated JSON objects.
std::string arguments(int n) {
  std::string list;
  for (int k = 0; k < n; ++k)
    list += (k ? "," : "") + std::string(R"({"name": "a)") + std::to_string(k) + R"("})";
  return list;
}

// `n` copies of the index name "i".
std::string indices(int n) {
  std::string list;
  for (int k = 0; k < n; ++k) list += k ? ", \"i\"" : "\"i\"";
  return list;
}

// Test names come from each case's `name`. The 8000-level case is still reported at level 65, so
// the loader stops at the first node past 64. In the upward chain of 20000 sets the root is
// S19999, and S19934 is the first set 19999 − 19934 = 65 below it. The 100000-deep JSON cases only
// reach the node checks if reading the JSON itself copes with that depth.
INSTANTIATE_TEST_SUITE_P(
    Loader, BadFileTest,
    ::testing::Values(
        BadFile{"NotJson", "{\"roots\": [", L"not valid JSON", L"parse error"},
        BadFile{"UnknownKind", node(R"({"name": "A", "kind": "widget"})"), L"/roots/0/kind",
                L"unknown kind 'widget'"},
        BadFile{"UnknownKey", node(R"({"name": "A", "kind": "container", "colour": 1})"), L"/roots/0/colour",
                L"unknown key"},
        BadFile{"DuplicateName",
                node(R"({"name": "A", "kind": "container"}, {"name": "A", "kind": "container"})"),
                L"/roots/1/name", L"'A' is used twice"},
        BadFile{"UnknownIndex", node(setI() + R"(, {"name": "p", "kind": "parameter", "index": ["i", "k"]})"),
                L"/roots/1/index/1", L"no node is named 'k'"},
        BadFile{"UnknownRange", node(R"({"name": "e", "kind": "element_parameter", "range": "Nowhere"})"),
                L"/roots/0/range", L"'Nowhere'"},
        BadFile{"ThirtyThreeIndices",
                node(setI() + R"(, {"name": "p", "kind": "parameter", "index": [)" + indices(33) + "]}"),
                L"/roots/1/index", L"33 indices, more than 32"},
        BadFile{"ThirtyThreeArguments",
                node(R"({"name": "P", "kind": "procedure", "arguments": [)" + arguments(1025) + "]}"),
                L"/roots/0/arguments", L"1025 arguments, more than 1024"},
        BadFile{"LongLabel",
                node(R"({"name": "S", "kind": "set", "elements": ["ok", ")" + std::string(256, 'x') + "\"]}"),
                L"/roots/0/elements/1", L"256 characters, more than 255"},
        BadFile{"DuplicateLabel", node(R"({"name": "S", "kind": "set", "elements": ["a", "a"]})"),
                L"/roots/0/elements/1", L"'a' is used twice"},
        BadFile{"SubsetLabelOutside",
                node(setI() + R"(, {"name": "T", "kind": "set", "subset_of": "I", "elements": ["z"]})"),
                L"/roots/1/elements/0", L"'z' is not an element of 'I'"},
        BadFile{
            "SubsetCycle",
            node(
                R"({"name": "S", "kind": "set", "subset_of": "T"}, {"name": "T", "kind": "set", "subset_of": "S"})"),
            L"/roots/", L"its own superset"},
        BadFile{
            "AliasNotEarlier",
            node(
                R"({"name": "A", "kind": "container", "children": [{"alias": "B"}, {"name": "B", "kind": "container"}]})"),
            L"/roots/0/children/0/alias", L"'B' is not an earlier sibling"},
        BadFile{"IndexOutsideSet", node(R"({"name": "i", "kind": "index"})"), L"/roots/0",
                L"must be a child of the set"},
        BadFile{
            "DataLabelOutside",
            node(setI() + R"(, {"name": "p", "kind": "parameter", "index": ["i"], "data": [[["b"], 1]]})"),
            L"/roots/1/data/0/0/0", L"'b' is not an element of 'I'"},
        BadFile{
            "DataTupleTwice",
            node(setI() +
                 R"(, {"name": "p", "kind": "parameter", "index": ["i"], "data": [[["a"], 1], [["a"], 2]]})"),
            L"/roots/1/data/1/0", L"given twice"},
        BadFile{"BinaryTwo",
                node(R"({"name": "b", "kind": "parameter", "storage": "binary", "data": [[[], 2]]})"),
                L"/roots/0/data/0/1", L"0 or 1"},
        BadFile{
            "CalendarOffGrid",
            node(
                R"({"name": "C", "kind": "calendar", "begin": "2024-01-01 10:30", "end": "2024-01-02", "unit": "hour"})"),
            L"/roots/0/begin", L"not on the grid"},
        BadFile{"CalendarBackwards",
                node(R"({"name": "C", "kind": "calendar", "begin": "2024-01-02", "end": "2024-01-01"})"),
                L"/roots/0/end", L"before the begin"},
        BadFile{
            "CalendarSameLabels",
            node(
                R"({"name": "C", "kind": "calendar", "begin": "2024-01-01", "end": "2024-01-02", "unit": "hour", "format": "%Y"})"),
            L"/roots/0/format", L"twice"},
        BadFile{"FailCodeHundred",
                node(R"({"name": "P", "kind": "procedure", "body": [{"op": "fail", "code": 100}]})"),
                L"/roots/0/body/0/code", L"not engine failure codes"},
        BadFile{"StepUnknownArgument",
                node(R"({"name": "P", "kind": "procedure", "body": [{"op": "return", "argument": "x"}]})"),
                L"/roots/0/body/0/argument", L"no argument 'x'"},
        BadFile{"AttributeIdUnknown",
                node(R"({"name": "A", "kind": "container", "attributes": {"99": "t"}})"),
                L"/roots/0/attributes/99", L"unknown attribute id"},
        // Nesting is bounded: the loader and the engine recurse per level of nodes and of subsets.
        BadFile{"NodesOneLevelTooDeep", nestedContainers(65), L" at " + nestedPointer(65) + L": ",
                L"the node lies 65 levels deep, more than 64"},
        BadFile{"NodesEightThousandLevelsDeep", nestedContainers(8000), L" at " + nestedPointer(65) + L": ",
                L"the node lies 65 levels deep, more than 64"},
        BadFile{"SubsetsOneLevelTooDeep", subsetChain(66, false), L" at /roots/65/subset_of: ",
                L"the set 'S65' lies 65 subsets below its root set, more than 64"},
        BadFile{"SubsetsListedUpwardsTwentyThousandDeep", subsetChain(20000, true),
                L" at /roots/19934/subset_of: ",
                L"the set 'S19934' lies 65 subsets below its root set, more than 64"},
        // The JSON itself may nest deeper: it is read without recursion.
        BadFile{
            "DeepArraysAsAText",
            node(R"({"name": "A", "kind": "container", "attributes": {"1": )" + nestedArrays(100000) + "}}"),
            L"/roots/0/attributes/1", L"must be a text"},
        BadFile{"DeepArraysAsARoot", node(nestedArrays(100000)), L"/roots/0", L"must be a node object"},
        BadFile{"DeepObjectsUnderAnUnknownKey", R"({"roots": [], "deep": )" + nestedObjects(100000) + "}",
                L"/deep", L"unknown key"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// At the limit, nodes and subsets work all the way down.
TEST_F(CoreTest, NodesAndSubsetsSixtyFourLevelsDeepOpen) {
  int project = 0;
  // Exactly 64 nested containers, the deepest allowed.
  ASSERT_EQ(VeltoProjectOpen<char>(write(nestedContainers(64)).c_str(), &project), 1)
      << hooks::toUtf8(lastError().text);
  int deepest = 0;
  ASSERT_EQ(VeltoMeOpenNode<wchar_t>(L"n64", 0, &deepest), 1);
  int levels = 0;
  // Each Parent call counts one level. From n64 up through n1, whose parent is 0, that is 64
  // calls.
  for (int node = deepest; node != 0; ++levels) ASSERT_EQ(VeltoMeParent(node, &node), 1);
  EXPECT_EQ(levels, 64);

  // A 65-set chain put S64 exactly 64 subsets below its root S0, the limit.
  ASSERT_EQ(VeltoProjectOpen<char>(write(subsetChain(65, false)).c_str(), &project), 1)
      << hooks::toUtf8(lastError().text);
  const int bottom = handle(L"S64");
  int count = 0;
  ASSERT_EQ(VeltoValueCard(bottom, &count), 1);
  // Only the root was given an element, so the bottom subset starts empty.
  EXPECT_EQ(count, 0);
  const int root = handle(L"S0");
  int element = 0;
  // The test then checks only that S64 itself gained the element.
  ASSERT_EQ(VeltoSetAddElementRecursive<wchar_t>(bottom, L"b", &element), 1)
      << hooks::toUtf8(lastError().text);
  ASSERT_EQ(VeltoValueCard(bottom, &count), 1);
  EXPECT_EQ(count, 1);
  // Removing the elements from the root set removes them from every set below it.
  ASSERT_EQ(VeltoIdentifierEmpty(root), 1);
  ASSERT_EQ(VeltoValueCard(bottom, &count), 1);
  EXPECT_EQ(count, 0);
}

TEST_F(CoreTest, MissingFileIsCodeOneAndNamesTheFile) {
  int project = 0;
  // A path that cannot be read fails with the same code 1 as a malformed file, and the message
  // quotes the path.
  EXPECT_EQ(VeltoProjectOpen<wchar_t>(L"/nonexistent/nowhere.json", &project), 0);
  const LastError error = lastError();
  EXPECT_EQ(error.code, 1);
  EXPECT_NE(error.text.find(L"'/nonexistent/nowhere.json'"), std::wstring::npos);
}

// What every kind of node reports, from the sample project.
struct KindRow {
  const wchar_t* name;
  int meType;
  // Rows with -1 are nodes that get no identifier handle: the containers, the procedure `SetP` and
  // `draft`. For these only the node type is checked.
  int identifierType;  // -1: no identifier handle
  int storage;
  int dimension;
};

TEST_F(CoreTest, SampleNodesReportTheirTypes) {
  openSample();
  const KindRow rows[] = {
      {L"Model", 2, -1, 0, 0}, {L"Sets", 3, -1, 0, 0},   {L"I", 1, 1, 3, 1},       {L"ISub", 1, 2, 3, 1},
      {L"i", 4, 60, 3, 1},     {L"Cal", 1, 1, 3, 1},     {L"p", 10, 30, 1, 2},     {L"q", 10, 30, 2, 2},
      {L"flag", 10, 30, 3, 1}, {L"s", 12, 32, 4, 1},     {L"e", 11, 31, 2, 1},     {L"v", 20, 40, 1, 1},
      {L"w", 30, 51, 2, 1},    {L"total", 10, 30, 1, 0}, {L"SetP", 100, -1, 0, 0}, {L"draft", 11, -1, 0, 0},
  };
  for (const KindRow& row : rows) {
    SCOPED_TRACE(hooks::toUtf8(row.name));
    int node = 0;
    ASSERT_EQ(VeltoMeOpenNode<wchar_t>(row.name, 0, &node), 1);
    int meType = 0;
    ASSERT_EQ(VeltoMeType(node, &meType), 1);
    EXPECT_EQ(meType, row.meType);
    if (row.identifierType < 0) continue;
    const int h = handle(row.name);
    int type = 0, storage = 0, dimension = 0, sliced = 0;
    EXPECT_EQ(VeltoAttributeType(h, &type), 1);
    EXPECT_EQ(VeltoAttributeStorage(h, &storage), 1);
    EXPECT_EQ(VeltoAttributeDimension(h, &dimension, &sliced), 1);
    EXPECT_EQ(type, row.identifierType);
    EXPECT_EQ(storage, row.storage);
    EXPECT_EQ(dimension, row.dimension);
    // For an identifier taken whole, the sliced dimension equals the full dimension.
    EXPECT_EQ(sliced, row.dimension);
  }
  int h = 0;
  // `draft` is a node with type 11 whose handle is still refused, with code 202.
  EXPECT_EQ(VeltoIdentifierHandleCreate<wchar_t>(L"draft", nullptr, nullptr, 0, &h), 0);
  EXPECT_EQ(lastError().code, 202);
  // `SetP` is refused with code 17, and the output stays 0.
  EXPECT_EQ(VeltoIdentifierHandleCreate<wchar_t>(L"SetP", nullptr, nullptr, 0, &h), 0);
  EXPECT_EQ(lastError().code, 17);
  EXPECT_EQ(h, 0);
}

// An alias lists a child twice: walking the list meets it twice and then ends.
TEST_F(CoreTest, AliasChildAppearsTwiceAndTheListEnds) {
  openSample();
  int parent = 0;
  ASSERT_EQ(VeltoMeOpenNode<wchar_t>(L"WithLocals", 0, &parent), 1);
  std::vector<std::wstring> names;
  int child = 0;
  ASSERT_EQ(VeltoMeFirst(parent, &child), 1);
  // The cap of 10 names turns a list that never ends into a failed comparison instead of a hang.
  while (child != 0 && names.size() < 10) {
    wchar_t buffer[64] = {};
    EngineValueT<wchar_t> name{};
    name.string = {64, buffer};
    ASSERT_EQ(VeltoMeName<wchar_t>(child, &name), 1);
    names.emplace_back(buffer);
    ASSERT_EQ(VeltoMeNext(child, &child), 1);
  }
  // The alias makes `local1` appear again after `local2`, and only then does Next give 0.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"local1", L"local2", L"local1"}));
}

// A list entry point refuses a null list by the name of its own argument.
TEST_F(CoreTest, NullListIsNamedByItsArgument) {
  openSample();
  int node = 0;
  ASSERT_EQ(VeltoMeOpenNode<wchar_t>(L"SetP", 0, &node), 1);
  using ListEntry = int (*)(int, int*, int, int*);
  const std::pair<ListEntry, const wchar_t*> rows[] = {
      {&VeltoMeAttributes, L"the argument 'attributes' is a null pointer"},
      {&VeltoMeAllowedChildTypes, L"the argument 'types' is a null pointer"},
      {&VeltoMeNodeAllowedTypes, L"the argument 'types' is a null pointer"},
  };
  for (const auto& [entry, message] : rows) {
    SCOPED_TRACE(hooks::toUtf8(message));
    int count = -1;
    // A capacity of 5 with a null list must still be refused.
    EXPECT_EQ(entry(node, nullptr, 5, &count), 0);
    // Each entry point's message names its own parameter: `attributes` for the first, `types` for
    // the other two.
    EXPECT_EQ(lastError().text, message);
    // A refused call leaves the count at its sentinel -1.
    EXPECT_EQ(count, -1);
  }
}

}  // namespace
}  // namespace standin::testing
