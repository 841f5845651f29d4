/*
 * Maps attribute ids and model-explorer type numbers to their names, and identifier types to
 * model-explorer types, by lookups in two fixed tables.
 */
#include "node_tables.h"

#include <array>

namespace standin {
namespace {

constexpr std::array<const wchar_t*, kAttributeCount> kAttributeNames{
    L"Text",       L"Comment",     L"IndexDomain", L"Range",     L"Default", L"Unit",
    L"Definition", L"Property",    L"Body",        L"Arguments", L"Index",   L"SubsetOf",
    L"Parameter",  L"InitialData", L"Convention",  L"Annotation"};

struct TypeRow {
  int meType;
  int identifierType;
  const wchar_t* name;
};

constexpr TypeRow kTypes[] = {
    {1, 1, L"Set"},
    {2, 0, L"Section"},
    {3, 0, L"DeclarationSection"},
    {4, 60, L"Index"},
    {10, 30, L"Parameter"},
    {11, 31, L"ElementParameter"},
    {12, 32, L"StringParameter"},
    {20, 40, L"Variable"},
    {30, 51, L"Type51Identifier"},
    {100, 0, L"Procedure"},
};

}  // namespace

const wchar_t* attributeName(int attribute) {
  // Ids are 1-based into the array, so attribute 3 gives "IndexDomain", and 0 or 17 give null.
  return attribute >= 1 && attribute <= kAttributeCount ? kAttributeNames[static_cast<size_t>(attribute - 1)]
                                                        : nullptr;
}

const wchar_t* meTypeName(int meType) {
  for (const TypeRow& row : kTypes) {
    if (row.meType == meType) return row.name;
  }
  return nullptr;
}

int meTypeOfIdentifierType(int identifierType) {
  // Subsets have no row of their own in the table and report the set type.
  if (identifierType == 2) return 1;  // a subset is a set
  for (const TypeRow& row : kTypes) {
    // Rows with identifier type 0 are skipped, so asking for 0 returns 0 rather than the ME type
    // of a section. For example, 31 gives 11.
    if (row.identifierType != 0 && row.identifierType == identifierType) return row.meType;
  }
  return 0;
}

}  // namespace standin
