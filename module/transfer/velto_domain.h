// The index sets of one identifier: per free index position the set's handle, its name and the
// names of its elements. The engine is reached through the process-wide slot; the set handles
// belong to the domain and are counted by no API object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "module/core/engine_codes.h"
#include "module/core/engine_slot.h"
#include "module/transfer/value_cell.h"

namespace rezezez_ado {

// The flags every set handle of a domain is given.
inline constexpr int kDomainHandleFlags = 4;

// Whether dimensions the engine reports fit the kMaxIndexPositions entries of every tuple and
// handle array; an answer that does not counts as a failed query.
bool plausible_dimensions(int dimension, int slicedDimension) noexcept;

// Deletes an identifier handle owned by a domain or a handler; statuses are ignored and nothing is
// thrown, so destructors can call it. Handle 0 is passed over.
void delete_handle_quietly(int handle) noexcept;

// The range set of an element-valued identifier as a new handle, 0 when it has none.
int range_set_handle(EngineInterface& engine, int identifierHandle);

// The identifier's dimension and name only; the kinds below add the set handles. Never copied:
// each held handle has one owner, and the destructor deletes it.
class VeltoDomain {
 public:
  VeltoDomain() = default;
  virtual ~VeltoDomain();
  VeltoDomain(const VeltoDomain&) = delete;
  VeltoDomain& operator=(const VeltoDomain&) = delete;

  // Handle 0 leaves the domain as it is. Otherwise the handles held are deleted and the record is
  // filled again. A dimension the engine reports outside 0..32 (or a sliced one above it) counts as
  // a failed query: everything 0. Engine statuses are not tested: a failure leaves zeros. Throws
  // ZivozIzException 100 when the process-wide slot is empty.
  virtual void init(int identifierHandle);

  // The set handle of free position i; 0 at or beyond slicedDimension().
  int domainHandle(int i) const;
  // The name of the set of free position i, whole; "" at or beyond slicedDimension().
  std::wstring indexName(int i) const;
  // The label of `element` in the set of free position i, whole; "" unless the engine reports
  // success, and "" at or beyond slicedDimension().
  std::wstring elementName(int i, int element) const;
  // Room for element names kept from call to call: zeros but for the units the engine may have
  // written last time, which the next call clears.
  struct NameBuffer {
    std::wstring units;
    std::size_t written = 0;
  };
  // The same label written into `buffer`; the view lasts until the buffer's next use.
  std::wstring_view elementName(int i, int element, NameBuffer& buffer) const;

  std::int64_t dimension() const noexcept { return dimension_; }
  // Free index positions; 0 means not initialised (or no free position) to lazy owners.
  std::int64_t slicedDimension() const noexcept { return slicedDimension_; }
  // Position of the first free index among the handles.
  std::int64_t offset() const noexcept { return offset_; }
  // The identifier's whole name as a string cell (empty for a range domain).
  const ValueCell& nameCell() const noexcept { return nameCell_; }

 protected:
  using DomainQuery = int (EngineInterface::*)(int handle, int* domainHandles);

  // init, then `query` writes one handle per index position and each free one gets
  // kDomainHandleFlags.
  void initWith(int identifierHandle, DomainQuery query);
  // Deletes the first `count` handles that are not 0 and zeroes them; statuses are ignored and
  // nothing is thrown.
  void releaseHandles(std::int64_t count) noexcept;
  // Releases what the record holds (`held` handles) and empties it.
  void clear(std::int64_t held) noexcept;

  int handles_[kMaxIndexPositions] = {};
  std::int64_t dimension_ = 0;
  std::int64_t slicedDimension_ = 0;
  std::int64_t offset_ = 0;
  ValueCell nameCell_;
};

// The sets the identifier is declared over.
class VeltoDeclarationDomain : public VeltoDomain {
 public:
  VeltoDeclarationDomain() = default;
  void init(int identifierHandle) override;
};

// The root sets of the declaration's sets.
class VeltoRootDomain : public VeltoDomain {
 public:
  VeltoRootDomain() = default;
  explicit VeltoRootDomain(int identifierHandle);
  void init(int identifierHandle) override;
};

// The sets of the handle's call domain.
class VeltoCallDomain : public VeltoDomain {
 public:
  VeltoCallDomain() = default;
  explicit VeltoCallDomain(int identifierHandle);
  void init(int identifierHandle) override;
};

// The one set whose elements an element-valued identifier takes as values: position 0 once found
// (slicedDimension() 1), dimension() 0, no name. The range handle is deleted with the domain.
class VeltoRangeDomain : public VeltoDomain {
 public:
  VeltoRangeDomain() = default;
  ~VeltoRangeDomain() override;
  void init(int identifierHandle) override;
};

}  // namespace rezezez_ado
