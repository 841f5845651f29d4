// Opening, replacing and closing projects; bad project files change nothing.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "scratch_dir.h"

namespace enginetest {
namespace {

// `count` sets S0..S<count-1>, each with an index i<n>, and a parameter over all of them.
std::string projectWithIndices(int count) {
  // Each loop pass appends one root set S<n> holding one element "e" and one child index i<n>, and
  // lists i<n> for P. With count 2, indices becomes "i0", "i1" and roots ends with a trailing
  // comma that P's object follows, so P always sits at /roots/<count>; that is why the 33-index
  // case names /roots/33/index.
  std::string roots;
  std::string indices;
  for (int n = 0; n < count; ++n) {
    const std::string k = std::to_string(n);
    roots += R"({"name": "S)" + k + R"(", "kind": "set", "elements": ["e"], "children": [{"name": "i)" + k +
             R"(", "kind": "index"}]}, )";
    // The separator goes before every entry but the first, so the index list never starts or ends
    // with a comma.
    indices += (n > 0 ? ", " : "") + std::string("\"i") + k + "\"";
  }
  return R"({"roots": [)" + roots + R"({"name": "P", "kind": "parameter", "index": [)" + indices + "]}]}";
}

// Builds one procedure root named Proc with an empty body and `count` optional double arguments
// a0, a1 and so on. The count of 32 is opened as an accepted limit and 1025 as a refused file.
std::string procedureWithArguments(int count) {
  std::string arguments;
  for (int n = 0; n < count; ++n) {
    arguments += (n > 0 ? ", " : "") + std::string(R"({"name": "a)") + std::to_string(n) +
                 R"(", "storage": "double", "optional": true})";
  }
  return R"({"roots": [{"name": "Proc", "kind": "procedure", "arguments": [)" + arguments +
         R"(], "body": []}]})";
}

// One set S with a single element whose label is `length` copies of 'a'. A length of 255 is
// accepted and 256 is refused at /roots/0/elements/0.
std::string setWithLabel(int length) {
  return R"({"roots": [{"name": "S", "kind": "set", "elements": [")" +
         std::string(static_cast<size_t>(length), 'a') + R"("]}]})";
}

// One refused project file. Its name names both the test case and the file written, and its
// content is written as is.
struct BadFile {
  const char* name;
  std::string content;
  std::string place;  // what the message must name besides the file
};

// GoogleTest prints parameters with this in failure output, so only the short name appears instead
// of the generated contents.
void PrintTo(const BadFile& bad, std::ostream* os) { *os << bad.name; }

// Where a name or label repeats, the place is the second occurrence (/roots/1, /elements/2). A
// clash between a container's child and a later root is reported at the later root. The last three
// cases go one past the limits that LimitsThemselvesAreAccepted opens.
const BadFile kBadFiles[] = {
    {"BadJson", R"({"roots": [{"name": "A", "kind": "set",)", ""},
    {"NotAnObject", "[]", ""},
    {"UnknownKind", R"({"roots": [{"name": "A", "kind": "sett"}]})", "/roots/0/kind"},
    {"UnknownKey", R"({"roots": [{"name": "A", "kind": "set", "colour": "red"}]})", "/roots/0"},
    {"DuplicateName", R"({"roots": [{"name": "A", "kind": "set"}, {"name": "A", "kind": "set"}]})",
     "/roots/1"},
    {"DuplicateNameInAnotherBranch",
     R"({"roots": [{"name": "M", "kind": "container", "children": [{"name": "A", "kind": "set"}]},
                   {"name": "A", "kind": "parameter"}]})",
     "/roots/1"},
    {"DuplicateLabel", R"({"roots": [{"name": "S", "kind": "set", "elements": ["a", "b", "a"]}]})",
     "/roots/0/elements/2"},
    {"UnknownIndex", R"({"roots": [{"name": "P", "kind": "parameter", "index": ["nope"]}]})",
     "/roots/0/index"},
    {"UnknownSuperset", R"({"roots": [{"name": "S", "kind": "set", "subset_of": "Nowhere"}]})",
     "/roots/0/subset_of"},
    {"UnknownRange", R"({"roots": [{"name": "E", "kind": "element_parameter", "range": "Nowhere"}]})",
     "/roots/0/range"},
    {"UnknownLabelInData",
     R"({"roots": [{"name": "S", "kind": "set", "elements": ["a"],
                    "children": [{"name": "i", "kind": "index"}]},
                   {"name": "P", "kind": "parameter", "index": ["i"], "data": [[["zz"], 1]]}]})",
     "/roots/1/data/0"},
    {"UnknownStepTarget",
     R"({"roots": [{"name": "Proc", "kind": "procedure", "body": [{"op": "empty", "target": "Nowhere"}]}]})",
     "/roots/0/body/0"},
    {"AliasOfNothing",
     R"({"roots": [{"name": "M", "kind": "container", "children": [{"alias": "Nowhere"}]}]})",
     "/roots/0/children/0"},
    {"ThirtyThreeIndices", projectWithIndices(33), "/roots/33/index"},
    {"TooManyArguments", procedureWithArguments(1025), "/roots/0/arguments"},
    {"LabelOf256Characters", setWithLabel(256), "/roots/0/elements/0"},
};

// Adds a comparable view of the contract project's visible state and a scratch directory that each
// test writes its project files into.
class ProjectTest : public EngineTest {
 protected:
  // What the contract project looks like from outside.
  struct Snapshot {
    // Filled by MeRootCount, while prices comes from rows(price, 2) and cities from card. The
    // defaulted == makes a change in any of the three fail the comparison.
    int roots;
    std::vector<Row> prices;
    int cities;
    bool operator==(const Snapshot&) const = default;
  };

  Snapshot snapshot(int price, int citySet) {
    Snapshot now{};
    // EXPECT_EQ records a failure but does not return, so a failed count leaves roots at the 0
    // from value initialization and the snapshot is still built.
    EXPECT_EQ(w.MeRootCount(&now.roots), 1);
    now.prices = rows(price, 2);
    now.cities = card(citySet);
    return now;
  }

  standin_test::ScratchDir dir;
};

class BadFileTest : public ProjectTest, public ::testing::WithParamInterface<BadFile> {};

// The project is first changed by one assignment, so the comparison after the failed open would
// also catch a reload of the file or a reset to fresh state, not only a partial load.
TEST_P(BadFileTest, FailsWithCode1NamingFileAndPlaceAndLeavesTheProjectAsItWas) {
  const BadFile& bad = GetParam();
  const int price = handle(L"Price");
  const int cities = handle(L"Cities");
  Value<wchar_t> value{};
  value.real = 8.5;
  // The first tuple entry is Zurich's element number in Cities. Assigning 8.5 there puts a value
  // into the price rows that the snapshot records.
  int tuple[] = {element(cities, L"Zurich"), 2};
  ASSERT_EQ(w.ValueAssign(price, tuple, &value), 1);
  const Snapshot before = snapshot(price, cities);

  // Naming the file after the case makes the path in the error text unique to that case.
  const std::string path = dir.write(std::string(bad.name) + ".json", bad.content).string();
  // The canary shows that a failed open writes nothing to the output.
  int opened = kCanary;
  EXPECT_EQ(w.ProjectOpen(unitsOf(path).c_str(), &opened), 0);
  const LastError error = lastError();
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(opened, kCanary);
  EXPECT_NE(error.text.find(unitsOf(path)), std::wstring::npos) << "names the file: " << utf8(error.text);
  EXPECT_NE(error.text.find(unitsOf(bad.place)), std::wstring::npos)
      << "names the place: " << utf8(error.text);

  // After the failure the state is unchanged and Price still resolves. Closing the fixture's
  // project handle then succeeds only if it is still the current project.
  EXPECT_EQ(snapshot(price, cities), before);
  EXPECT_EQ(handle(L"Price") != 0, true);
  EXPECT_EQ(w.ProjectClose(project, 0), 1) << "the project stays the current one";
}

// The name generator makes each case show up under its own name in the test list.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// With no project open, a failed open must not leave a half-loaded one behind. Calls that need a
// project then fail with code 2, not code 1.
TEST_F(ProjectTest, BadFileWithNoProjectOpenLeavesNoProject) {
  ASSERT_EQ(w.ProjectClose(project, 0), 1);
  const std::string path = dir.write("bad.json", R"({"roots": [{"name": "A", "kind": "sett"}]})").string();
  int opened = kCanary;
  EXPECT_EQ(w.ProjectOpen(unitsOf(path).c_str(), &opened), 0);
  EXPECT_EQ(lastError().code, 1);
  int created = kCanary;
  EXPECT_EQ(w.IdentifierHandleCreate(L"A", nullptr, nullptr, 72, &created), 0);
  EXPECT_EQ(lastError().code, 2);
  int count = kCanary;
  EXPECT_EQ(w.MeRootCount(&count), 0);
  EXPECT_EQ(lastError().code, 2);
}

TEST_F(ProjectTest, MissingFileFailsWithCode1NamingIt) {
  // The narrow form takes the path as bytes, so it is passed without conversion and only converted
  // when searching the wide error text.
  const std::string path = ENGINE_TESTS_DIR "/no_such_project.json";
  int opened = kCanary;
  EXPECT_EQ(a.ProjectOpen(path.c_str(), &opened), 0);
  const LastError error = lastError();
  EXPECT_EQ(error.code, 1);
  EXPECT_NE(error.text.find(unitsOf(path)), std::wstring::npos) << utf8(error.text);
  EXPECT_EQ(opened, kCanary);
}

// Each limit's file is written to the same path and opened over the previous project. Its check
// runs against the project just opened.
TEST_F(ProjectTest, LimitsThemselvesAreAccepted) {
  struct Limit {
    const char* name;
    std::string content;
    std::function<void()> check;
  };
  const Limit limits[] = {
      {"32 indices", projectWithIndices(32),
       [&] {
         int dimension = 0, sliced = 0;
         ASSERT_EQ(w.AttributeDimension(handle(L"P"), &dimension, &sliced), 1);
         EXPECT_EQ(dimension, 32);
       }},
      {"32 arguments", procedureWithArguments(32),
       [&] {
         int procedureHandle = 0, count = 0;
         // One slot more than the argument count, holding the canary, shows the engine writes
         // exactly 32 types and nothing past them.
         std::vector<int> types(33, kCanary);
         ASSERT_EQ(w.ProcedureHandleCreate(L"Proc", &procedureHandle, &count, types.data()), 1);
         EXPECT_EQ(count, 32);
         EXPECT_EQ(types[31], 0x81);
         EXPECT_EQ(types[32], kCanary);
       }},
      {"a label of 255 characters", setWithLabel(255),
       [&] { EXPECT_EQ(element(handle(L"S"), std::wstring(255, L'a')), 1); }},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.name);
    const std::string path = dir.write("limit.json", limit.content).string();
    int opened = 0;
    ASSERT_EQ(w.ProjectOpen(unitsOf(path).c_str(), &opened), 1) << utf8(lastError().text);
    limit.check();
  }
}

// Opening while a project is open replaces it. Handles issued for the old project are refused with
// code 10 and leave the output untouched.
TEST_F(ProjectTest, OpeningReplacesTheProjectAndStaleHandlesFail) {
  const int price = handle(L"Price");
  const std::string second =
      dir.write("second.json", R"({"roots": [{"name": "Only", "kind": "set"}]})").string();
  int replacement = 0;
  ASSERT_EQ(w.ProjectOpen(unitsOf(second).c_str(), &replacement), 1);
  EXPECT_NE(replacement, project);
  EXPECT_NE(replacement, 0);
  EXPECT_NE(replacement, -1);
  int roots = 0;
  ASSERT_EQ(w.MeRootCount(&roots), 1);
  EXPECT_EQ(roots, 1);
  int type = kCanary;
  EXPECT_EQ(w.AttributeType(price, &type), 0) << "handles die with their project";
  EXPECT_EQ(lastError().code, 10);
  EXPECT_EQ(type, kCanary);

  // A replaced project's handle and a number never issued both fail with code 3. The refusal does
  // not close the current replacement.
  EXPECT_EQ(w.ProjectClose(project, 0), 0) << "the replaced project's handle is stale";
  EXPECT_EQ(lastError().code, 3);
  EXPECT_EQ(w.ProjectClose(123456789, 0), 0);
  EXPECT_EQ(lastError().code, 3);
  EXPECT_EQ(w.MeRootCount(&roots), 1) << "a refused close keeps the current project";
  ASSERT_EQ(w.ProjectClose(replacement, 0), 1);
  EXPECT_EQ(w.ProjectClose(replacement, 0), 0) << "closing twice";
  EXPECT_NE(lastError().code, 0);
}

// `seen` collects every project, node and handle number issued. expectFresh rejects 0, -1 and any
// repeat, even one issued after the earlier holder was deleted or its project replaced.
TEST_F(ProjectTest, HandlesAndNodesAreNeverZeroMinusOneOrReused) {
  std::vector<int> seen = {project};
  auto expectFresh = [&seen](int number) {
    EXPECT_NE(number, 0);
    EXPECT_NE(number, -1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), number), 0) << number << " reused";
    seen.push_back(number);
  };
  int firstRoot = 0;
  ASSERT_EQ(w.MeOpenRoot(0, &firstRoot), 1);
  expectFresh(firstRoot);
  // Each round deletes its handles before the next round creates new ones. If freed numbers were
  // reused, the second round would repeat the first round's numbers.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int h = handle(L"Price");
    const int p = procedure(L"Store");
    expectFresh(h);
    expectFresh(p);
    ASSERT_EQ(w.IdentifierHandleDelete(h), 1);
    ASSERT_EQ(w.ProcedureHandleDelete(p), 1);
  }
  // After the reset the contract project is opened again. Its project, root and handle numbers
  // must still differ from all those issued before, so numbering does not restart per project.
  hooks.Reset();
  project = open(contractProjectPath());
  expectFresh(project);
  int root = 0;
  ASSERT_EQ(w.MeOpenRoot(0, &root), 1);
  expectFresh(root);
  expectFresh(handle(L"Price"));
}

}  // namespace
}  // namespace enginetest
