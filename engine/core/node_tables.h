// The names of node attributes and model-explorer types the engine knows.
#pragma once

#include <string_view>

namespace standin {

inline constexpr int kAttributeCount = 16;

// Attribute ids run from 1 to kAttributeCount; null for any other id.
const wchar_t* attributeName(int attribute);
// Null for an ME type the engine does not know.
const wchar_t* meTypeName(int meType);
// The ME type of an identifier type, 0 when none.
int meTypeOfIdentifierType(int identifierType);

}  // namespace standin
