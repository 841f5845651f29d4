/*
 * Tests the Velto domain classes, which turn an identifier handle into per-position set handles,
 * index names and element labels, through the engine installed in the process-wide engine slot.
 * Most suites open a JSON project through the fixture and create identifier handles the way the
 * module does. They then check domain contents, the flag calls logged and the count of live
 * identifier handles before and after a domain is destroyed. Other suites install small
 * ZeroInterface subclasses that report chosen dimensions or name lengths, so the bounds checks and
 * the reread path for long names can be driven directly. The last test empties the slot and
 * expects init to throw.
 */
#include "module/transfer/velto_domain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "module/core/engine_slot.h"
#include "module/core/velto_exception.h"
#include "module/transfer/engine_text.h"
#include "standin_project.h"
#include "wide_text.h"
#include "zero_interface.h"

namespace {

using rezezez_ado::EngineInterface;
using rezezez_ado::EngineString;
using rezezez_ado::release_shared_engine_interface;
using rezezez_ado::set_shared_engine_interface;
using rezezez_ado::VeltoCallDomain;
using rezezez_ado::VeltoDeclarationDomain;
using rezezez_ado::VeltoDomain;
using rezezez_ado::VeltoRangeDomain;
using rezezez_ado::VeltoRootDomain;
using rezezez_ado::ZivozIzException;

// At 1500 characters these names are longer than one read can return (LongNames below reads 1023
// characters once but 1500 twice), so they drive the reread path through the full engine.
const std::string kLongSet(1500, 'S');
const std::string kLongParameter(1500, 'P');
// Used as an element of J so label reads at the engine's limit are checked whole, not cut.
const std::string kLongLabel(255, 'y');  // the longest label the engine takes

using standin_test::widen;

// Wraps text in double quotes for splicing into the JSON; nothing is escaped, so it only suits
// text without quotes or backslashes.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Sets I (a b c), J (x, a 255-character label) and ISub of I with their indices i, j, k; a set
// with a 1500-character name; parameters over them, a scalar and an element parameter on J.
std::string projectJson() {
  // Builds the index list of "wide": 32 entries, the most a domain accepts (ReportedDimensions
  // takes 32 and refuses 33). The n ? ", " : "" guard keeps a comma off the front, so n=0 adds "I"
  // alone and n=1 adds , "I".
  std::string wide;
  for (int n = 0; n < 32; ++n) wide += std::string(n ? ", " : "") + "\"I\"";
  // The raw strings are closed and reopened around quoted() so the long label and set name can be
  // spliced in at run time.
  return R"({"roots": [{"name": "M", "kind": "container", "children": [
    {"name": "I", "kind": "set", "elements": ["a", "b", "c"], "children": [{"name": "i", "kind": "index"}]},
    {"name": "J", "kind": "set", "elements": ["x", )" +
         quoted(kLongLabel) + R"(], "children": [{"name": "j", "kind": "index"}]},
    {"name": "ISub", "kind": "set", "subset_of": "I", "elements": ["b", "c"],
     "children": [{"name": "k", "kind": "index"}]},
    {"name": )" +
         quoted(kLongSet) + R"(, "kind": "set", "elements": ["u"]},
    {"name": "p", "kind": "parameter", "index": ["i", "j"]},
    {"name": "ps", "kind": "parameter", "index": ["k", "j"]},
    {"name": "scalar", "kind": "parameter"},
    {"name": "e", "kind": "element_parameter", "index": ["i"], "range": "J"},
    {"name": "wide", "kind": "parameter", "index": [)" +
         wide + R"(]},
    {"name": )" +
         quoted(kLongParameter) + R"(, "kind": "parameter", "index": [)" + quoted(kLongSet) + R"(]}
  ]}]})";
}

// The 3.14 stand-in in the process-wide slot with the project above open.
class StandInDomainTest : public transfer_test::StandInProject {
 protected:
  void SetUp() override {
    // The base fixture must run first so there is an engine to open the project in.
    StandInProject::SetUp();
    open(projectJson());
  }

  void TearDown() override {
    // Created identifier handles are deleted while the engine is still installed, before the base
    // TearDown runs.
    for (const int handle : created_) engine().IdentifierHandleDelete(handle);
    StandInProject::TearDown();
  }

  // An identifier handle as the module makes them (no domain, no slicing), deleted after the test.
  int identifier(const std::string& name) {
    int handle = 0;
    // A return of 1 is success in this interface, as the scripted overrides below show. The handle
    // is recorded so TearDown deletes it. Tests read liveIdentifierHandles only after these calls,
    // so it is not part of their counts.
    EXPECT_EQ(engine().IdentifierHandleCreate(widen(name).c_str(), nullptr, nullptr, 72, &handle), 1) << name;
    created_.push_back(handle);
    return handle;
  }

  // Log lines of the flag calls, in call order; tests compare them with the handles a domain
  // holds.
  std::vector<std::string> flagLines() const { return logLines("VeltoAttributeFlagsSet"); }

 private:
  std::vector<int> created_;
};

std::string nameOf(const VeltoDomain& domain) {
  // A null text pointer is read as the empty name instead of being dereferenced.
  const wchar_t* const text = domain.nameCell().value.string.text;
  const std::wstring name = text ? text : L"";
  // Narrows by copying each wide character, which is only exact for the ASCII names this project
  // uses.
  return std::string(name.begin(), name.end());
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// --- the three kinds with set handles -----------------------------------------------------------

enum class Kind { kDeclaration, kRoot, kCall };

struct KindCase {
  const char* name;
  Kind kind;
  const char* firstSet;  // names of the sets of ps(k, j) this kind gives
  const char* secondSet;
};

std::unique_ptr<VeltoDomain> makeDomain(Kind kind) {
  switch (kind) {
    case Kind::kDeclaration:
      return std::make_unique<VeltoDeclarationDomain>();
    case Kind::kRoot:
      return std::make_unique<VeltoRootDomain>();
    case Kind::kCall:
      return std::make_unique<VeltoCallDomain>();
  }
  // Reached only for a Kind value outside the three listed.
  return nullptr;
}

const KindCase kKindCases[] = {
    {"Declaration", Kind::kDeclaration, "k", "j"},
    {"Root", Kind::kRoot, "I", "J"},
    {"Call", Kind::kCall, "k", "j"},
};

class SetHandleDomain : public StandInDomainTest, public testing::WithParamInterface<KindCase> {};

TEST_P(SetHandleDomain, HoldsMarksNamesAndDeletesTwoHandles) {
  const int ps = identifier("ps");
  // Taken after the identifier exists, so the later comparisons count only the domain's own
  // handles.
  const int before = liveIdentifierHandles();
  int first = 0;
  int second = 0;
  {
    auto domain = makeDomain(GetParam().kind);
    domain->init(ps);
    EXPECT_EQ(domain->dimension(), 2);
    EXPECT_EQ(domain->slicedDimension(), 2);
    EXPECT_EQ(domain->offset(), 0);
    EXPECT_EQ(nameOf(*domain), "ps");
    first = domain->domainHandle(0);
    second = domain->domainHandle(1);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(liveIdentifierHandles(), before + 2);
    // Each set handle gets one flag call with 4, in position order.
    EXPECT_EQ(flagLines(), (std::vector<std::string>{
                               "VeltoAttributeFlagsSet handle=" + std::to_string(first) + " flags=4",
                               "VeltoAttributeFlagsSet handle=" + std::to_string(second) + " flags=4"}));
    EXPECT_EQ(narrow(domain->indexName(0)), GetParam().firstSet);
    EXPECT_EQ(narrow(domain->indexName(1)), GetParam().secondSet);
    // Element numbers count from 1 in the root set. Number 2 is b for every kind, even where
    // position 0 names ISub, whose own elements are b and c.
    EXPECT_EQ(domain->elementName(0, 2), L"b");
    EXPECT_EQ(narrow(domain->elementName(1, 2)), kLongLabel);
    // An element the set does not have: the engine fails, the name is empty.
    EXPECT_EQ(domain->elementName(0, 99), L"");
  }
  EXPECT_EQ(liveIdentifierHandles(), before);
  EXPECT_FALSE(hooks().handleFlags(first).has_value());
  EXPECT_FALSE(hooks().handleFlags(second).has_value());
}

TEST_P(SetHandleDomain, InitAgainReleasesTheHandlesHeld) {
  const int p = identifier("p");
  const int e = identifier("e");
  const int before = liveIdentifierHandles();
  auto domain = makeDomain(GetParam().kind);
  domain->init(p);
  // A second init with the same handle stays at two extra handles, so the first pair was released
  // first.
  domain->init(p);
  EXPECT_EQ(liveIdentifierHandles(), before + 2);
  domain->init(e);
  EXPECT_EQ(domain->dimension(), 1);
  // Re-initialising with e, which has one index, drops to one held handle.
  EXPECT_EQ(liveIdentifierHandles(), before + 1);
  domain.reset();
  EXPECT_EQ(liveIdentifierHandles(), before);
}

TEST_P(SetHandleDomain, InitWithHandleZeroIsHarmless) {
  const int p = identifier("p");
  const long long dimensionCalls = hooks().callCount("VeltoAttributeDimension");
  const int before = liveIdentifierHandles();
  auto domain = makeDomain(GetParam().kind);
  // Handle 0 is refused before any engine query: no dimension call and no flags.
  domain->init(0);
  EXPECT_EQ(domain->dimension(), 0);
  EXPECT_EQ(domain->slicedDimension(), 0);
  EXPECT_EQ(domain->domainHandle(0), 0);
  EXPECT_EQ(hooks().callCount("VeltoAttributeDimension"), dimensionCalls);
  EXPECT_TRUE(flagLines().empty());
  // A filled domain stays as it is.
  domain->init(p);
  const int held = domain->domainHandle(0);
  // init(0) on a filled domain changes nothing. The sliced dimension 2 and the handles of p stay.
  domain->init(0);
  EXPECT_EQ(domain->slicedDimension(), 2);
  EXPECT_EQ(domain->domainHandle(0), held);
  EXPECT_EQ(liveIdentifierHandles(), before + 2);
}

TEST_P(SetHandleDomain, AScalarMakesNoHandleQuery) {
  const int scalar = identifier("scalar");
  // Query calls of all three kinds are summed so the check holds whichever kind is under test.
  const long long queries = hooks().callCount("VeltoAttributeDeclarationDomain") +
                            hooks().callCount("VeltoAttributeRootDomain") +
                            hooks().callCount("VeltoAttributeCallDomain");
  const int before = liveIdentifierHandles();
  auto domain = makeDomain(GetParam().kind);
  domain->init(scalar);
  EXPECT_EQ(domain->dimension(), 0);
  EXPECT_EQ(nameOf(*domain), "scalar");
  // A dimension of 0 skips the set-handle query entirely, though the name is still read.
  EXPECT_EQ(hooks().callCount("VeltoAttributeDeclarationDomain") +
                hooks().callCount("VeltoAttributeRootDomain") + hooks().callCount("VeltoAttributeCallDomain"),
            queries);
  EXPECT_EQ(liveIdentifierHandles(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetHandleDomain, testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- positions outside the free ones ------------------------------------------------------------

struct OutsideCase {
  const char* name;
  // Chooses a VeltoRangeDomain instead of a declaration domain.
  bool range;
  const char* identifier;
};

const OutsideCase kOutsideCases[] = {
    {"Declaration", false, "p"},
    {"Range", true, "e"},
    {"RangeOfAnIdentifierWithoutOne", true, "p"},
};

class PositionsOutside : public StandInDomainTest, public testing::WithParamInterface<OutsideCase> {};

TEST_P(PositionsOutside, GiveZeroAndEmptyNames) {
  const int handle = identifier(GetParam().identifier);
  std::unique_ptr<VeltoDomain> domain;
  if (GetParam().range) {
    domain = std::make_unique<VeltoRangeDomain>();
  } else {
    domain = std::make_unique<VeltoDeclarationDomain>();
  }
  domain->init(handle);
  // Counted after init, so only the calls below are measured.
  const long long nameCalls =
      hooks().callCount("VeltoAttributeNameW") + hooks().callCount("VeltoSetElementToNameW");
  const int sliced = static_cast<int>(domain->slicedDimension());
  // With p as a declaration, sliced is 2. For e as a range it is 1, and for p as a range it is 0.
  // 31 is inside a 32-entry array but past the free positions, 32 is past the array, and -1 is
  // negative. Each gives 0 or empty.
  for (const int i : {sliced, sliced + 1, 31, 32, 1000, -1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(domain->domainHandle(i), 0);
    EXPECT_EQ(domain->indexName(i), L"");
    EXPECT_EQ(domain->elementName(i, 1), L"");
  }
  // None of them asked the engine.
  EXPECT_EQ(hooks().callCount("VeltoAttributeNameW") + hooks().callCount("VeltoSetElementToNameW"),
            nameCalls);
}

INSTANTIATE_TEST_SUITE_P(Cases, PositionsOutside, testing::ValuesIn(kOutsideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- range domains ------------------------------------------------------------------------------

using RangeDomain = StandInDomainTest;

// A range domain holds one set, the range of an element parameter. Its sliced dimension is 1 while
// its dimension and name stay empty, and the set gets no flag call.
TEST_F(RangeDomain, HoldsTheRangeSetAndDeletesIt) {
  const int e = identifier("e");
  const int before = liveIdentifierHandles();
  int range = 0;
  {
    VeltoRangeDomain domain;
    domain.init(e);
    EXPECT_EQ(domain.slicedDimension(), 1);
    EXPECT_EQ(domain.dimension(), 0);
    EXPECT_EQ(domain.offset(), 0);
    EXPECT_EQ(nameOf(domain), "");
    range = domain.domainHandle(0);
    EXPECT_NE(range, 0);
    EXPECT_EQ(domain.indexName(0), L"J");
    EXPECT_EQ(domain.elementName(0, 1), L"x");
    EXPECT_EQ(narrow(domain.elementName(0, 2)), kLongLabel);
    EXPECT_EQ(liveIdentifierHandles(), before + 1);
    // No flags for a range set.
    EXPECT_TRUE(flagLines().empty());
    // Asked again, the previous range handle goes first.
    domain.init(e);
    EXPECT_EQ(liveIdentifierHandles(), before + 1);
  }
  EXPECT_EQ(liveIdentifierHandles(), before);
}

TEST_F(RangeDomain, AnIdentifierWithoutRangeSetHoldsNothing) {
  const int p = identifier("p");
  const int before = liveIdentifierHandles();
  VeltoRangeDomain domain;
  domain.init(p);
  EXPECT_EQ(domain.slicedDimension(), 0);
  EXPECT_EQ(domain.domainHandle(0), 0);
  EXPECT_EQ(domain.elementName(0, 1), L"");
  EXPECT_EQ(liveIdentifierHandles(), before);
}

TEST_F(RangeDomain, InitWithHandleZeroIsHarmless) {
  // Checks that handle 0 is refused before the range query is made.
  const long long rangeCalls = hooks().callCount("VeltoAttributeElementRange");
  VeltoRangeDomain domain;
  domain.init(0);
  EXPECT_EQ(domain.slicedDimension(), 0);
  EXPECT_EQ(hooks().callCount("VeltoAttributeElementRange"), rangeCalls);
}

// --- names and sizes ----------------------------------------------------------------------------

using DomainNames = StandInDomainTest;

TEST_F(DomainNames, LongNamesComeBackWhole) {
  const int handle = identifier(kLongParameter);
  VeltoDeclarationDomain domain;
  domain.init(handle);
  EXPECT_EQ(nameOf(domain), kLongParameter);
  EXPECT_EQ(narrow(domain.indexName(0)), kLongSet);
}

TEST_F(DomainNames, ThirtyTwoIndicesFitAndAreAllReleased) {
  const int wide = identifier("wide");
  const int before = liveIdentifierHandles();
  {
    // The handle constructor initialises at once. All 32 positions name I, and each of their
    // handles is flagged and later deleted.
    VeltoRootDomain domain(wide);
    EXPECT_EQ(domain.slicedDimension(), 32);
    for (int i = 0; i < 32; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NE(domain.domainHandle(i), 0);
      EXPECT_EQ(domain.indexName(i), L"I");
    }
    EXPECT_EQ(flagLines().size(), 32u);
    EXPECT_EQ(liveIdentifierHandles(), before + 32);
  }
  EXPECT_EQ(liveIdentifierHandles(), before);
}

TEST_F(DomainNames, TheHandleConstructorsInitialise) {
  const int ps = identifier("ps");
  const VeltoRootDomain root(ps);
  const VeltoCallDomain call(ps);
  EXPECT_EQ(root.indexName(0), L"I");
  EXPECT_EQ(call.indexName(0), L"k");
}

// --- engine failures ----------------------------------------------------------------------------

using DomainFailures = StandInDomainTest;

TEST_F(DomainFailures, AFailedHandleQueryLeavesNoHandles) {
  const int p = identifier("p");
  const int before = liveIdentifierHandles();
  // The fault arguments come from the hooks interface; the test only relies on the
  // declaration-domain query failing.
  hooks().injectFault("VeltoAttributeDeclarationDomain", 0, 1, 0, 17, "refused");
  VeltoDeclarationDomain domain;
  domain.init(p);
  // The dimension query ran before the failing one, so the sliced dimension 2 remains while no
  // handles, flags or names do.
  EXPECT_EQ(domain.slicedDimension(), 2);
  EXPECT_EQ(domain.domainHandle(0), 0);
  EXPECT_EQ(domain.indexName(0), L"");
  EXPECT_TRUE(flagLines().empty());
  EXPECT_EQ(liveIdentifierHandles(), before);
}

TEST_F(DomainFailures, AFailedDimensionQueryLeavesAnEmptyDomain) {
  const int p = identifier("p");
  const long long queries = hooks().callCount("VeltoAttributeDeclarationDomain");
  // A failed dimension query leaves both dimensions 0 and skips the set-handle query. The name is
  // still read.
  hooks().injectFault("VeltoAttributeDimension", 0, 1, 0, 10, "not live");
  VeltoDeclarationDomain domain;
  domain.init(p);
  EXPECT_EQ(domain.dimension(), 0);
  EXPECT_EQ(domain.slicedDimension(), 0);
  EXPECT_EQ(nameOf(domain), "p");
  EXPECT_EQ(hooks().callCount("VeltoAttributeDeclarationDomain"), queries);
}

TEST_F(DomainFailures, AFailedNameReadGivesAnEmptyName) {
  const int ps = identifier("ps");
  VeltoRootDomain domain(ps);
  hooks().injectFault("VeltoAttributeName", 0, 1, 0, 10, "not live");
  // The fault hits only the next call: the first read is empty and the second gives I. The element
  // read below behaves the same way.
  EXPECT_EQ(domain.indexName(0), L"");
  EXPECT_EQ(domain.indexName(0), L"I");
  hooks().injectFault("VeltoSetElementToName", 0, 1, 0, 13, "no element");
  EXPECT_EQ(domain.elementName(0, 1), L"");
  EXPECT_EQ(domain.elementName(0, 1), L"a");
}

// --- dimensions the engine reports beyond the arrays --------------------------------------------

// Reports a scripted dimension; counts the handle queries and writes one handle per position.
class ScriptedDimensions : public standin_test::ZeroInterface {
 public:
  ScriptedDimensions(int dimension, int sliced) : dimension_(dimension), sliced_(sliced) {}
  int AttributeDimension(int, int* dimension, int* slicedDimension) override {
    *dimension = dimension_;
    *slicedDimension = sliced_;
    return 1;
  }
  int AttributeDeclarationDomain(int, int* domainHandles) override {
    ++queries;
    // Writes dimension_ entries; the rejected cases never reach this call.
    for (int i = 0; i < dimension_; ++i) domainHandles[i] = 100 + i;
    return 1;
  }
  int AttributeFlagsSet(int, int) override {
    ++flagsSet;
    return 1;
  }
  int IdentifierHandleDelete(int) override {
    ++deleted;
    return 1;
  }
  int queries = 0;
  int flagsSet = 0;
  int deleted = 0;

 private:
  int dimension_;
  int sliced_;
};

struct ReportedCase {
  const char* name;
  int dimension;
  int sliced;
  bool accepted;
};

// Dimension 3 with sliced 2 is accepted with offset 1. The rejected ones go past 32, have sliced
// above dimension, or are negative.
const ReportedCase kReportedCases[] = {
    {"ThirtyTwo", 32, 32, true},           {"SlicedFreesTheLastPositions", 3, 2, true},
    {"ThirtyThree", 33, 33, false},        {"Huge", 100000, 1, false},
    {"SlicedAboveDimension", 2, 3, false}, {"Negative", -1, 0, false},
    {"NegativeSliced", 2, -1, false},
};

class ReportedDimensions : public testing::TestWithParam<ReportedCase> {
 protected:
  // Empties the slot so later tests do not find this script installed.
  void TearDown() override { release_shared_engine_interface(); }
};

TEST_P(ReportedDimensions, BeyondThirtyTwoIsAFailedQuery) {
  const ReportedCase& c = GetParam();
  auto engine = std::make_shared<ScriptedDimensions>(c.dimension, c.sliced);
  // The raw pointer is taken before the move. The slot keeps the script alive until TearDown, so
  // the counts can still be read after the domain is gone.
  const ScriptedDimensions* const script = engine.get();
  set_shared_engine_interface(std::move(engine));
  {
    VeltoDeclarationDomain domain;
    // Any handle works; the script ignores it.
    domain.init(7);
    EXPECT_EQ(script->queries, c.accepted ? 1 : 0);
    // Flags go only to the sliced positions: 2 of the 3 in SlicedFreesTheLastPositions.
    EXPECT_EQ(script->flagsSet, c.accepted ? c.sliced : 0);
    EXPECT_EQ(domain.dimension(), c.accepted ? c.dimension : 0);
    EXPECT_EQ(domain.slicedDimension(), c.accepted ? c.sliced : 0);
    EXPECT_EQ(domain.offset(), c.accepted ? c.dimension - c.sliced : 0);
    if (c.accepted) {
      // The first free position follows the offset. For dimension 3 and sliced 2 the offset is 1,
      // so domainHandle(0) returns 101.
      EXPECT_EQ(domain.domainHandle(0), 100 + c.dimension - c.sliced);
    }
  }
  // Every reported handle is deleted, the leading fixed ones as well as the sliced ones: 3 for the
  // 3/2 case.
  EXPECT_EQ(script->deleted, c.accepted ? c.dimension : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportedDimensions, testing::ValuesIn(kReportedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- names longer than the first buffer ---------------------------------------------------------

// One identifier over one set; names and labels of any length, written the engine's way (cut and
// terminated within the caller's size, the whole size reported).
class ScriptedNames : public standin_test::ZeroInterface {
 public:
  int AttributeDimension(int, int* dimension, int* slicedDimension) override {
    *dimension = *slicedDimension = 1;
    return 1;
  }
  int AttributeDeclarationDomain(int, int* domainHandles) override {
    domainHandles[0] = kSet;
    return 1;
  }
  int AttributeName(int handle, EngineString* name) override {
    ++nameReads;
    // Handle kSet reads as the set; any other handle reads as the identifier.
    return write(handle == kSet ? setName : identifierName, name, 1);
  }
  int SetElementToName(int, int, EngineString* name) override {
    ++labelReads;
    // labelStatus lets a test report a non-success status while text is still written.
    return write(label, name, labelStatus);
  }

  static constexpr int kSet = 50;
  std::wstring identifierName;
  std::wstring setName;
  std::wstring label;
  int labelStatus = 1;
  int nameReads = 0;
  int labelReads = 0;

 private:
  static int write(const std::wstring& text, EngineString* out, int status) {
    if (out->length > 0) {
      // Keeps at most length - 1 characters so the terminator fits. A zero or negative length
      // writes nothing and only learns the size.
      const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(out->length - 1));
      text.copy(out->text, kept);
      out->text[kept] = L'\0';
    }
    // Reports the full size with the terminator. A 2000-character name gives 2001, above the
    // buffer offered, which is what tells the caller to ask again.
    out->length = static_cast<int>(text.size()) + 1;
    return status;
  }
};

class LongNames : public testing::Test {
 protected:
  void SetUp() override {
    auto engine = std::make_shared<ScriptedNames>();
    // Kept before the move so tests can set names and read counts; the slot owns the script until
    // TearDown.
    script = engine.get();
    set_shared_engine_interface(std::move(engine));
  }
  void TearDown() override { release_shared_engine_interface(); }
  ScriptedNames* script = nullptr;
};

TEST_F(LongNames, AreAskedForAgainAndKeptWhole) {
  script->identifierName = std::wstring(2000, L'p');
  script->setName = std::wstring(1500, L's');
  script->label = std::wstring(300, L'e');
  VeltoDeclarationDomain domain;
  domain.init(7);
  EXPECT_EQ(domain.nameCell().value.string.text, std::wstring(2000, L'p'));
  // The 2000-character name needed two reads: a first one that was too small, then one sized from
  // the reported length.
  EXPECT_EQ(script->nameReads, 2);
  EXPECT_EQ(domain.indexName(0), std::wstring(1500, L's'));
  // The 1500-character set name took two more reads, bringing the total to 4.
  EXPECT_EQ(script->nameReads, 4);
  EXPECT_EQ(domain.elementName(0, 1), std::wstring(300, L'e'));
  EXPECT_EQ(script->labelReads, 2);
}

TEST_F(LongNames, NamesThatFitAreReadOnce) {
  script->identifierName = std::wstring(1023, L'p');
  script->label = std::wstring(255, L'e');
  VeltoDeclarationDomain domain;
  domain.init(7);
  EXPECT_EQ(domain.nameCell().value.string.text, std::wstring(1023, L'p'));
  // 1023 characters plus the terminator fit the first buffer, and 255 fit the first label buffer,
  // so each is read once.
  EXPECT_EQ(script->nameReads, 1);
  EXPECT_EQ(domain.elementName(0, 1), std::wstring(255, L'e'));
  EXPECT_EQ(script->labelReads, 1);
}

TEST_F(LongNames, ALabelCountsOnlyOnSuccess) {
  script->label = L"written anyway";
  // A status of 2 counts as failure, so the text written anyway is dropped and the label comes
  // back empty.
  script->labelStatus = 2;
  VeltoDeclarationDomain domain;
  domain.init(7);
  EXPECT_EQ(domain.elementName(0, 1), L"");
}

// --- no engine ----------------------------------------------------------------------------------

TEST(DomainWithoutEngine, InitSaysSoAndTheRestIsEmpty) {
  // Nothing is loaded by this test, so the slot stays empty.
  release_shared_engine_interface();
  VeltoDeclarationDomain domain;
  try {
    // With no engine installed, init throws ZivozIzException with code 100 and this message.
    domain.init(5);
    FAIL() << "no exception";
  } catch (const ZivozIzException& e) {
    EXPECT_EQ(e.code(), 100);
    EXPECT_STREQ(e.what(), "[VeltoAPI] Engine library not found");
  }
  VeltoRangeDomain range;
  EXPECT_THROW(range.init(5), ZivozIzException);
  // The name queries do not throw without an engine; they give empty names.
  EXPECT_EQ(domain.indexName(0), L"");
  EXPECT_EQ(domain.elementName(0, 1), L"");
}

}  // namespace
