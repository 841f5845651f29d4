// The model as callers walk and describe it: the node tree, identifier types and domains.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Helpers that read names through 256-unit records, plus a recursive walk of the node tree.
class ModelTest : public EngineTest {
 protected:
  // The name is returned up to its first NUL.
  std::wstring nodeName(int node) {
    wchar_t name[256] = {};
    Value<wchar_t> record{};
    record.string = {256, name};
    EXPECT_EQ(w.MeName(node, &record), 1);
    return name;
  }

  std::wstring identifierName(int h) {
    wchar_t name[256] = {};
    Value<wchar_t> record{};
    record.string = {256, name};
    EXPECT_EQ(w.AttributeName(h, &record), 1);
    return name;
  }

  // "name:type" of the node and, indented by depth, everything below it.
  void walk(int node, int depth, int parent, std::vector<std::wstring>& lines) {
    // Each node adds one line, then its parent is checked and its children are walked through
    // MeFirst and MeNext.
    int type = 0;
    EXPECT_EQ(w.MeType(node, &type), 1);
    lines.push_back(std::wstring(static_cast<size_t>(depth) * 2, L' ') + nodeName(node) + L":" +
                    std::to_wstring(type));
    int up = kCanary;
    EXPECT_EQ(w.MeParent(node, &up), 1);
    // Roots are passed parent 0, so MeParent must also report 0 for them.
    EXPECT_EQ(up, parent) << utf8(nodeName(node));
    int child = kCanary;
    ASSERT_EQ(w.MeFirst(node, &child), 1);
    // 0 ends the list of children; -1 counts as a failure.
    while (child != 0) {
      ASSERT_NE(child, -1);
      walk(child, depth + 1, node, lines);
      int next = kCanary;
      ASSERT_EQ(w.MeNext(child, &next), 1);
      child = next;
    }
  }
};

// Roots are numbered from 0, each one opened by its number; a root must report no next sibling.
TEST_F(ModelTest, WalkShowsRootsFromZeroChildrenInFileOrderAndAliasesAgain) {
  int roots = 0;
  ASSERT_EQ(w.MeRootCount(&roots), 1);
  ASSERT_EQ(roots, 3);
  std::vector<std::wstring> lines;
  for (int root = 0; root < roots; ++root) {
    int node = 0;
    ASSERT_EQ(w.MeOpenRoot(root, &node), 1);
    int next = kCanary;
    ASSERT_EQ(w.MeNext(node, &next), 1);
    EXPECT_EQ(next, 0) << "a root has no siblings";
    walk(node, 0, 0, lines);
  }
  // Rate shows up twice, once in each place it appears among Model's children.
  const std::vector<std::wstring> expected = {
      L"Model:2",       L"  Cities:1", L"    c:4",         L"  Products:1",     L"    k:4",
      L"  BigCities:1", L"    bc:4",   L"  Letters:1",     L"    l:4",          L"  Fixed:1",
      L"  Days:1",      L"    d:4",    L"  Rate:10",       L"  Price:10",       L"  Count:10",
      L"  Flag:10",     L"  Note:12",  L"  Capital:11",    L"  Pop:10",         L"  Score:10",
      L"  Draft:10",    L"  Rate:10",  L"Procedures:3",    L"  Store:100",      L"  Broken:100",
      L"  Nap:100",     L"  Hold:100", L"  Impatient:100", L"  Unfinished:100", L"Spare:1",
  };
  EXPECT_EQ(lines, expected);
}

// For every kind, sliced comes back equal to the dimension, and the name reads back as it was
// looked up.
TEST_F(ModelTest, IdentifiersReportTypeStorageAndDimensionByKind) {
  struct Kind {
    const wchar_t* name;
    int type;
    int storage;
    int dimension;
  };
  const Kind kinds[] = {
      {L"Cities", 1, 3, 1}, {L"BigCities", 2, 3, 1}, {L"Days", 1, 3, 1},   {L"c", 60, 3, 1},
      {L"Rate", 30, 1, 0},  {L"Price", 30, 1, 2},    {L"Count", 30, 2, 1}, {L"Flag", 30, 3, 1},
      {L"Note", 32, 4, 1},  {L"Capital", 31, 2, 0},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(utf8(kind.name));
    const int h = handle(kind.name);
    // sliced starts at the canary, so a dimension call that does not write it fails the check.
    int type = 0, storage = 0, dimension = 0, sliced = kCanary;
    ASSERT_EQ(w.AttributeType(h, &type), 1);
    ASSERT_EQ(w.AttributeStorage(h, &storage), 1);
    ASSERT_EQ(w.AttributeDimension(h, &dimension, &sliced), 1);
    EXPECT_EQ(type, kind.type);
    EXPECT_EQ(storage, kind.storage);
    EXPECT_EQ(dimension, kind.dimension);
    EXPECT_EQ(sliced, kind.dimension);
    EXPECT_EQ(identifierName(h), kind.name);
  }
}

// Both domain calls write one new identifier handle per index, and naming them gives the index
// sets or the root sets.
TEST_F(ModelTest, DomainsGiveNewHandlesNamingIndicesAndRootSets) {
  struct Domain {
    const wchar_t* identifier;
    std::vector<std::wstring> declaration;
    std::vector<std::wstring> root;
  };
  const Domain domains[] = {
      {L"Price", {L"c", L"k"}, {L"Cities", L"Products"}},
      {L"Pop", {L"bc"}, {L"Cities"}},
      {L"bc", {L"BigCities"}, {L"Cities"}},
      {L"BigCities", {L"Cities"}, {L"Cities"}},
      {L"Cities", {L"Cities"}, {L"Cities"}},
  };
  for (const Domain& domain : domains) {
    SCOPED_TRACE(utf8(domain.identifier));
    const int h = handle(domain.identifier);
    const size_t count = domain.declaration.size();
    for (const bool root : {false, true}) {
      SCOPED_TRACE(root ? "root" : "declaration");
      // One slot more than the index count, left at the canary, catches a write past the last
      // index.
      std::vector<int> handles(count + 1, kCanary);
      const int before = hooks.LiveHandles(1);
      ASSERT_EQ(
          root ? w.AttributeRootDomain(h, handles.data()) : w.AttributeDeclarationDomain(h, handles.data()),
          1);
      EXPECT_EQ(handles[count], kCanary) << "one handle per index, no more";
      EXPECT_EQ(hooks.LiveHandles(1), before + static_cast<int>(count)) << "each a new handle";
      std::vector<std::wstring> names;
      for (size_t i = 0; i < count; ++i) {
        names.push_back(identifierName(handles[i]));
        // Each handle is deleted after use so the next call's count of new handles starts from the
        // same level.
        EXPECT_EQ(w.IdentifierHandleDelete(handles[i]), 1);
      }
      EXPECT_EQ(names, root ? domain.root : domain.declaration);
    }
  }
}

}  // namespace
}  // namespace enginetest
