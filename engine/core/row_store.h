// The values of one identifier: rows (tuple, 64-bit payload) kept in ascending tuple order.
// Tuples are packed into fixed-width keys (two element numbers per 64-bit word), so no row
// allocates; rows live in sorted chunks of about 8 KiB, which keeps appends in tuple order at
// 16 bytes a row for up to two indices, inserts local, and reading a plain copy loop.
// Values assigned out of tuple order wait in an arrival-ordered run that is sorted and merged in
// one pass the first time anything looks at the store, so a shuffled bulk write costs a sort
// instead of one chunk insert per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace standin {

inline constexpr int kMaxDimension = 32;

class RowStore {
 public:
  // A store for tuples of `dimension` (0..32) element numbers; a scalar holds one row, tuple ().
  // Element numbers are positive.
  static std::unique_ptr<RowStore> create(int dimension);
  virtual ~RowStore() = default;

  // Sets the payload of `tuple`, adding the row when absent. May be deferred: every other member
  // sees the rows as if each assign and remove had been applied in call order.
  virtual void assign(const int32_t* tuple, uint64_t payload) = 0;
  // Removes the row of `tuple` if there is one; deferred like `assign`.
  virtual void remove(const int32_t* tuple) = 0;
  // How many assign and remove calls changed the rows since creation or `resetChanges`: assigning
  // a row its current payload, or removing an absent one, is no change.
  virtual uint64_t changes() const = 0;
  virtual void resetChanges() = 0;

  virtual size_t size() const = 0;
  virtual const uint64_t* find(const int32_t* tuple) const = 0;
  // The payload of `tuple`, inserted as 0 when absent (`inserted` tells). Valid until the next change.
  // Not counted by `changes`.
  virtual uint64_t* upsert(const int32_t* tuple, bool& inserted) = 0;
  virtual bool erase(const int32_t* tuple, uint64_t& payload) = 0;
  virtual void clear() = 0;
  // Copies up to `n` rows that come after `after` (from the first row when null), in order:
  // tuples packed `dimension` ints apart, payloads `payloadStride` bytes apart. Returns the rows copied.
  virtual size_t read(const int32_t* after, size_t n, int32_t* tuples, void* payloads,
                      size_t payloadStride) const = 0;
  // The first row at or after `tuple`.
  virtual bool lowerBound(const int32_t* tuple, int32_t* found, uint64_t& payload) const = 0;
  // Removes the rows for which `drop(tuple, payload)` holds; returns how many.
  virtual size_t eraseIf(const std::function<bool(const int32_t*, uint64_t)>& drop) = 0;
  virtual void forEach(const std::function<void(const int32_t*, uint64_t)>& visit) const = 0;
  // Everything the store holds, rows waiting to be merged included.
  virtual size_t bytes() const = 0;
};

}  // namespace standin
