// The engine's numbers that several parts of the module read: storage kinds, identifier and
// model-explorer types, the layout of procedure argument words, the index limit and the label length.
#pragma once

#include <cstddef>

namespace rezezez_ado {

// Storage kinds of engine values (and bits 0-3 of a procedure argument word).
inline constexpr int kStorageDouble = 1;
inline constexpr int kStorageInteger = 2;
inline constexpr int kStorageBinary = 3;  // 0 or 1; handled as kStorageInteger
inline constexpr int kStorageString = 4;

// Identifier types.
inline constexpr int kElementValuedType = 31;  // its range set: AttributeElementRange
inline constexpr int kIndexType = 60;          // its range set: the first set of AttributeRootDomain

// Model-explorer node types with their own handling.
inline constexpr int kMeIndex = 4;
inline constexpr int kMeElementParameter = 11;
inline constexpr int kMeProcedure = 100;

// A procedure argument word: storage, flags (0x80 optional), and the argument's identifier type.
inline constexpr int kArgumentStorageMask = 0xF;
inline constexpr int kArgumentFlagsMask = 0xF0;
inline constexpr int kOptionalArgumentFlag = 0x80;
inline constexpr int kArgumentTypeShift = 16;

// At most this many index positions, and procedure arguments, cross the engine's operations.
inline constexpr int kMaxIndexPositions = 32;

// An element label has 1 to this many wide units, as the engine counts them.
inline constexpr std::size_t kMaxElementName = 255;

}  // namespace rezezez_ado
