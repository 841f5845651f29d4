// Moves one identifier's rows between the engine and a row-by-row caller: reads in batches, queues
// written values and new set elements for batched assignment through a pooled transfer block,
// caches element names and numbers, and records the engine's last error instead of throwing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "module/transfer/label_cache.h"
#include "module/transfer/text_transformer.h"
#include "module/transfer/transfer_block.h"
#include "module/transfer/value_cell.h"
#include "module/transfer/velto_domain.h"
#include "module/transfer/velto_io_handler_base.h"

namespace rezezez_ado {

// The read batch of a string identifier is the text area over at least this many units per row.
inline constexpr int kSmallestReadBatchDivisor = 16384;

namespace io_handler_detail {

// Hash and equality that let a map keyed by a string be searched by a view, allocating nothing.
template <class Char>
struct TextHash {
  using is_transparent = void;
  // Not noexcept on purpose: the standard table then stores each entry's hash, so growing the table
  // and walking a bucket never read the keys again.
  std::size_t operator()(std::basic_string_view<Char> text) const {
    return std::hash<std::basic_string_view<Char>>{}(text);
  }
};
template <class Char>
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::basic_string_view<Char> a, std::basic_string_view<Char> b) const noexcept {
    return a == b;
  }
};
// The caches keep their keys and nodes in the handler's arena: a column of a million new labels
// costs a million pointer bumps instead of a million heap allocations, all freed with the handler.
// Node-based, so a name handed out stays where it is while the cache grows.
template <class Char>
using ElementByText =
    std::pmr::unordered_map<std::pmr::basic_string<Char>, int, TextHash<Char>, TextEqual<Char>>;
// The names of element numbers past the dense table (node-based: a name stays where it is).
using NameByElement = std::pmr::unordered_map<int, std::string>;

}  // namespace io_handler_detail

// Rows: rows per batch; TextWidth: text units per row at the smallest string capacity. Both size
// the block, whose areas must hold them.
template <int Rows, int TextWidth>
class VeltoIOHandler : public VeltoIOHandlerBase {
  static_assert(Rows > 0 && Rows <= kBlockRows);
  static_assert(TextWidth > 0 && std::int64_t{Rows} * TextWidth <= kBlockTextUnits);

 public:
  static constexpr int kRows = Rows;
  static constexpr int kTextUnits = Rows * TextWidth;

  // A handle on `name` with `flags` (callers add 0x48 to the identifier's flags); string values
  // get clampTextCapacity(stringCapacity) units per slot. Allocation failure of a block throws.
  VeltoIOHandler(std::wstring name, int stringCapacity, bool useTransferBlock, int flags);
  // Flushes (result unreported) and gives the block back; never throws.
  ~VeltoIOHandler() override;

  // --- Reading. A handler reads or writes at one time: both use the same areas.

  // The next row into `cell` (a string cell must be reset; its buffer is grown when a value needs
  // more). startTuple (slicedDimension() entries) is honoured only when a batch is used up. False
  // once exhausted, with a failure in the error record. A scalar delivers one row, also when the
  // engine failed.
  bool nextValue(ValueCell& cell, const int* startTuple) {
    // Inline for the rows of a numeric batch already fetched: every row but one per batch.
    if (readIndex_ < readCount_ && !stringStorage_) {
      const int* tuple =
          transferBlock_->tuples() + static_cast<std::ptrdiff_t>(readIndex_) * slicedDimension_;
      for (std::int64_t i = 0; i < slicedDimension_; ++i) cell.tuple[i] = tuple[i];
      cell.value = transferBlock_->values()[readIndex_++];
      return true;
    }
    return nextValueFromEngine(cell, startTuple);
  }
  // The rows of a numeric batch fetched and not yet delivered: how many, and the first one's tuple
  // (slicedDimension() entries per row) and value. takeBufferedRows(n) delivers n of them (n up to
  // bufferedRows()) as n calls of nextValue(current(), ...) would, leaving the last in current().
  int bufferedRows() const noexcept {
    return !stringStorage_ && readIndex_ < readCount_ ? readCount_ - readIndex_ : 0;
  }
  const int* bufferedTuples() const noexcept {
    return transferBlock_->tuples() + static_cast<std::ptrdiff_t>(readIndex_) * slicedDimension_;
  }
  const EngineValue* bufferedValues() const noexcept { return transferBlock_->values() + readIndex_; }
  void takeBufferedRows(int n) noexcept {
    readIndex_ += n - 1;
    nextValue(current_, nullptr);
  }
  bool nextCurrent(const int* startTuple);
  // `cell` reset, then the scalar value into it; false records the engine's error.
  bool retrieveScalar(ValueCell& cell);
  // Slots 0..n-1 ready for the engine: string storage {stringCapacity, text slot}; integer zeroed.
  void prepareStringSlots(int n) noexcept;
  void growReadBatch() noexcept;
  // The identifier's default, asked once. For strings the record points at the engine's own text.
  EngineValue* loadDefaultValue();

  // --- Writing.

  // Queues cell's tuple with `value`, or on a set-like identifier the value 1 as an element to add;
  // a scalar is assigned at once. Flushes first when the area it writes is full; with
  // flushWhenFull also when the batch becomes full. A string longer than stringCapacity() - 1
  // units is assigned alone after the queued rows, never cut. The result is false when an engine
  // call made here failed.
  bool queueValue(ValueCell& cell, EngineValue* value, bool flushWhenFull) {
    // Inline for a number with a tuple while its area has room: every row but one per batch. The
    // value 1 on a set-like identifier is an element to add and takes the full path.
    if (!stringStorage_ && slicedDimension_ != 0 && pendingValues_ < writeBatch_ && transferBlock_ &&
        (value->integer != 1 || !isSetLike())) {
      const std::ptrdiff_t row = pendingValues_++;
      std::copy_n(cell.tuple, slicedDimension_, transferBlock_->tuples() + row * slicedDimension_);
      transferBlock_->values()[row] = *value;
      ++pendingTotal_;
      if (!flushWhenFull || pendingTotal_ != writeBatch_) return true;
      return flushQueued() == 1;
    }
    return queueRow(cell, value, flushWhenFull);
  }
  bool assignCurrent(bool flushWhenFull);
  bool assignCell(ValueCell& cell, bool flushWhenFull);
  bool assignScalarCell(ValueCell& cell);
  bool assignScalarValue(EngineValue* value);
  // Hands queued elements, then queued rows to the engine (a failure adding elements keeps the
  // rows queued). True when no error is recorded afterwards, also an older one.
  bool flush();
  bool batchFull() const noexcept { return pendingTotal_ == writeBatch_; }

  // --- Element names of a set-like identifier (types 1, 2, 60). Conversion failures throw.

  // The element of `name`, looked up or created (queued to join the set); 0 for none, and for a
  // name that cleaning leaves blank (no engine call). Cached under the name as given; cleaned in place
  // before asking unless trimmed.
  int elementFromName(std::wstring& name, bool lookupOnly, bool trimmed);
  int elementFromUtf8Name(std::string_view label, bool lookupOnly) {
    return elementFromUtf8Name(label, LabelCache::hashOf(label), lookupOnly);
  }
  // The same for a label already hashed by LabelCache::hashOf.
  int elementFromUtf8Name(std::string_view label, std::uint64_t hash, bool lookupOnly);
  // Starts fetching where elementFromUtf8Name will search for a label of this hash.
  void prefetchUtf8Name(std::uint64_t hash) const noexcept { elementByUtf8Name_.prefetch(hash); }
  // The element's UTF-8 name; the reference stays valid for the handler's life.
  const std::string& utf8NameFromElement(int element, TextTransformer* transformer = nullptr);
  std::wstring tupleElementName(int position, TextTransformer* transformer = nullptr);
  // The name of an element-valued identifier's value.
  std::wstring rangeElementName(int element);
  VeltoDeclarationDomain& declarationDomain();

  // --- Error record: the last engine failure until captureError, clearError or resetRead.

  int captureError();
  int errorCode() const noexcept { return errorCode_; }
  const std::wstring& errorMessage() const noexcept { return errorMessage_; }
  void clearError() noexcept;
  // True once a read could not be made: a refill or a scalar read with status 0 (or without an
  // engine), or the re-read of a text a batch cut. The normal end of the values is no failure,
  // whatever the engine's last error holds. Cleared by resetRead and resetTransfer.
  bool readFailed() const noexcept { return readFailed_; }
  // Restarts the engine's iteration and clears the error record and the read failure.
  void resetRead();
  void resetTransfer(bool resetEngine);

  // The tuple (slicedDimension() entries) and the whole value of `source` into `target`; a string
  // target's buffer is grown when the text needs more.
  void copyTupleValue(ValueCell& target, const ValueCell& source);
  void saveCurrent(ValueCell& record) { copyTupleValue(record, current_); }
  void loadCurrent(const ValueCell& record) { copyTupleValue(current_, record); }

  // --- The row being read or written, and what forwards to it.

  ValueCell& current() noexcept { return current_; }
  EngineValue& currentValue() noexcept { return current_.value; }
  void setText(std::wstring_view s, TextTransformer* t = nullptr) { current_.setText(s, t); }
  void setDoubleKeepInt(double x) { current_.setDoubleKeepInt(x); }
  void setIntKeepDouble(std::int64_t n) { current_.setIntKeepDouble(n); }
  double asDouble() { return current_.asDouble(); }
  std::int64_t asInt() { return current_.asInt(); }
  std::int32_t asLong() { return current_.asLong(); }
  double rounded(int n) const { return current_.rounded(n); }
  const wchar_t* transformedText(TextTransformer* t = nullptr) { return current_.transformedText(t); }
  int setTupleIndex(int i, int element) { return current_.setTupleIndex(i, element); }
  int tupleIndex(int i) const noexcept { return current_.tuple[i]; }
  int compareTuple(const VeltoIOHandler& other, const std::vector<int>& prefix) const {
    return current_.compareTuple(&other.current_, prefix);
  }

  int stringCapacity() const noexcept { return stringCapacity_; }
  int readBatch() const noexcept { return readBatch_; }
  int maxReadBatch() const noexcept { return maxReadBatch_; }
  int writeBatch() const noexcept { return writeBatch_; }
  int pendingElements() const noexcept { return pendingElements_; }
  int pendingValues() const noexcept { return pendingValues_; }
  int pendingTotal() const noexcept { return pendingTotal_; }
  bool stringStorage() const noexcept { return stringStorage_; }
  // Null when the handler holds no block.
  const TransferBlock* transferBlock() const noexcept { return transferBlock_.get(); }

 private:
  // The engine's element of `name` (cleaned in place unless trimmed), created and queued unless
  // lookupOnly; 0 for none. An empty name is never sent.
  int askElement(std::wstring& name, bool lookupOnly, bool trimmed);
  // queueValue past the inline path: a scalar, a string, an element, or a full area.
  bool queueRow(ValueCell& cell, EngineValue* value, bool flushWhenFull);
  // nextValue past the inline path: a scalar, a refill, or a string row.
  bool nextValueFromEngine(ValueCell& cell, const int* startTuple);
  // The engine, or null with the empty slot recorded as the error.
  EngineInterface* engine() noexcept;
  // Records the engine's last error when status is 0; returns whether it is 1.
  bool checked(int status);
  // The steps of flush on the queued elements and rows; the combined status.
  int flushQueued();
  // Assigns `value` with cell's tuple (none for a scalar) alone.
  bool assignAlone(ValueCell& cell, EngineValue* value);
  // The held block, taken from the pool on first need.
  TransferBlock& block();
  // Row `row` of the batch into `cell`; re-reads a string the batch cut.
  void deliverRow(ValueCell& cell, int row);
  // The name given out for `element`, or null.
  const std::string* knownName(int element) const;
  // Keeps `name` (not empty) as the name of `element`, not known yet.
  const std::string& keepName(int element, std::string name);

  bool useTransferBlock_;
  VeltoDeclarationDomain declarationDomain_;
  VeltoRangeDomain rangeDomain_;
  int stringCapacity_;
  int maxReadBatch_ = Rows;
  int readBatch_ = Rows;
  int writeBatch_ = Rows;
  std::unique_ptr<TransferBlock> transferBlock_;
  int readCount_ = 0;
  int readIndex_ = 0;
  int pendingElements_ = 0;
  int pendingValues_ = 0;
  int pendingTotal_ = 0;
  bool stringStorage_ = false;
  std::wstring errorMessage_;
  int errorCode_ = 0;
  bool readFailed_ = false;
  ValueCell current_{kStorageString, kDefaultTextCapacity, 0};
  EngineValue defaultValue_{};
  bool defaultLoaded_ = false;
  std::pmr::monotonic_buffer_resource cacheArena_;
  io_handler_detail::ElementByText<wchar_t> elementByName_{&cacheArena_};
  LabelCache elementByUtf8Name_;
  // The UTF-8 names given out, each at a fixed address for the handler's life (names stay
  // std::strings, so a writer can take them as they are): at their element number while numbers
  // are dense (a deque grown at its end moves none; "" = none yet), in a map beyond.
  std::deque<std::string> denseNames_;
  std::size_t denseNamesKept_ = 0;
  io_handler_detail::NameByElement sparseNames_{&cacheArena_};
  VeltoDomain::NameBuffer nameBuffer_;
  std::wstring wideName_;  // the label elementFromUtf8Name asks for
};

extern template class VeltoIOHandler<kBlockRows, kBlockTextUnits / kBlockRows>;

}  // namespace rezezez_ado
