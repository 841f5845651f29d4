#include "module/transfer/velto_io_handler.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "module/core/velto_exception.h"
#include "module/transfer/text_conversions.h"
#include "module/transfer/utf8_text.h"

namespace rezezez_ado {
namespace {

// Engine codes that come without a text worth showing.
constexpr int kOutsideIndexCode = 124;
constexpr int kNoFurtherValueCode = 145;

// Entries per bucket of the element caches.
constexpr float kCacheLoadFactor = 0.25f;

// Element numbers below this always get a place in the dense table of names; above it only while
// the table stays dense (a few places per name), so that sparse numbers cost no large table.
constexpr std::size_t kAlwaysDenseElements = 65536;
constexpr std::size_t kPlacesPerDenseName = 8;

// Units of `text` before its first NUL, looking at most `limit` units.
int textUnits(const wchar_t* text, int limit) noexcept {
  if (!text) return 0;
  int n = 0;
  while (n < limit && text[n] != L'\0') ++n;
  return n;
}

}  // namespace

template <int Rows, int TextWidth>
VeltoIOHandler<Rows, TextWidth>::VeltoIOHandler(std::wstring name, int stringCapacity, bool useTransferBlock,
                                                int flags)
    : VeltoIOHandlerBase(std::move(name), nullptr, flags),
      useTransferBlock_(useTransferBlock),
      stringCapacity_(clampTextCapacity(stringCapacity)) {
  // Most lookups of a new label miss, and a miss walks its bucket's chain: with sparse buckets it
  // reads almost no node, at the price of three more bucket pointers per entry.
  elementByName_.max_load_factor(kCacheLoadFactor);
  sparseNames_.max_load_factor(kCacheLoadFactor);
  // A handle that could not be made leaves a scalar whose reads and writes fail into the record.
  if (handle_ != 0) resetTransfer(true);
}

template <int Rows, int TextWidth>
VeltoIOHandler<Rows, TextWidth>::~VeltoIOHandler() {
  if (!transferBlock_) return;
  try {
    flush();
  } catch (...) {
    // Callers that need the outcome flush first.
  }
  transferBlockPool().give(std::move(transferBlock_));
}

template <int Rows, int TextWidth>
EngineInterface* VeltoIOHandler<Rows, TextWidth>::engine() noexcept {
  try {
    return &checked_engine_interface();
  } catch (const VeltoException& e) {
    errorCode_ = e.code();
    try {
      errorMessage_ = utf8_to_wstring(e.what());
    } catch (...) {
      errorMessage_.clear();
    }
  } catch (...) {
    errorCode_ = kModuleErrorCode;
    errorMessage_.clear();
  }
  return nullptr;
}

template <int Rows, int TextWidth>
TransferBlock& VeltoIOHandler<Rows, TextWidth>::block() {
  if (!transferBlock_) transferBlock_ = transferBlockPool().take();
  return *transferBlock_;
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::checked(int status) {
  if (status == 0) captureError();
  return status == 1;
}

// --- Reading.

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::nextValueFromEngine(ValueCell& cell, const int* startTuple) {
  if (readCount_ < 0) return false;
  if (slicedDimension_ == 0) {
    // A scalar delivers its one row even when the engine failed: the failure is in the record.
    retrieveScalar(cell);
    readCount_ = -1;
    return true;
  }
  if (readIndex_ == readCount_) {
    readIndex_ = 0;
    EngineInterface* e = engine();
    TransferBlock& b = block();
    int status = 0;
    int delivered = 0;
    if (e && startTuple) {
      e->ValueResetHandle(handle_);
      std::copy_n(startTuple, slicedDimension_, b.tuples());
      prepareStringSlots(1);
      status = e->ValueSearch(handle_, b.tuples(), b.values());
      delivered = 1;
    } else if (e) {
      delivered = readBatch_;
      growReadBatch();
      prepareStringSlots(delivered);
      status = e->ValueNextMulti(handle_, &delivered, b.tuples(), b.values());
    }
    readCount_ = delivered;
    if (readCount_ <= 0 || status == 0) {
      if (e) captureError();
      // A search that finds nothing and the end of the values (status 1, no row) are no failure.
      if (status == 0 && !startTuple) readFailed_ = true;
      readCount_ = -1;
      return false;
    }
  }
  deliverRow(cell, readIndex_);
  ++readIndex_;
  return true;
}

template <int Rows, int TextWidth>
void VeltoIOHandler<Rows, TextWidth>::deliverRow(ValueCell& cell, int row) {
  TransferBlock& b = *transferBlock_;
  const int* tuple = b.tuples() + static_cast<std::ptrdiff_t>(row) * slicedDimension_;
  std::copy_n(tuple, slicedDimension_, cell.tuple);
  const EngineValue& slot = b.values()[row];
  if (!stringStorage_) {
    cell.value = slot;
    return;
  }
  const int reported = slot.string.length;
  if (reported > stringCapacity_) {
    // The slot holds a cut text: the row alone again, into a buffer of the whole length.
    cell.reserveTextUnits(reported);
    cell.reset();
    EngineInterface* e = engine();
    if (e && e->ValueRetrieve(handle_, cell.tuple, &cell.value) != 0) {
      cell.value.string.text = cell.text;
      cell.value.string.length = std::min(cell.value.string.length, cell.textCapacity);
      return;
    }
    if (e) captureError();
    // The row goes on cut; readers that must not lose text see it here.
    readFailed_ = true;
  }
  // The text area's copy, whole unless the re-read above failed.
  const int n = textUnits(slot.string.text, std::min(stringCapacity_ - 1, std::max(reported, 0)));
  cell.reserveTextUnits(n + 1);
  std::copy_n(slot.string.text, n, cell.text);
  cell.text[n] = L'\0';
  cell.value.string = {std::min(stringCapacity_, reported), cell.text};
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::nextCurrent(const int* startTuple) {
  current_.reset();
  return nextValue(current_, startTuple);
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::retrieveScalar(ValueCell& cell) {
  cell.reset();
  EngineInterface* e = engine();
  if (!e || !checked(e->ValueRetrieve(handle_, nullptr, &cell.value))) {
    readFailed_ = true;
    return false;
  }
  if (cell.storageType == kStorageString && cell.value.string.length > cell.textCapacity) {
    // Cut to the cell's buffer: asked again with room for the whole text.
    cell.reserveTextUnits(cell.value.string.length);
    cell.reset();
    if (!checked(e->ValueRetrieve(handle_, nullptr, &cell.value))) {
      readFailed_ = true;
      return false;
    }
    cell.value.string.length = std::min(cell.value.string.length, cell.textCapacity);
  }
  return true;
}

template <int Rows, int TextWidth>
void VeltoIOHandler<Rows, TextWidth>::prepareStringSlots(int n) noexcept {
  if (!transferBlock_) return;
  EngineValue* values = transferBlock_->values();
  if (stringStorage_) {
    wchar_t* texts = transferBlock_->texts();
    for (int i = 0; i < n; ++i) {
      values[i].string = {stringCapacity_, texts + static_cast<std::ptrdiff_t>(i) * stringCapacity_};
    }
  } else if (storageType_ == kStorageInteger) {
    std::fill_n(values, n, EngineValue{});
  }
}

template <int Rows, int TextWidth>
void VeltoIOHandler<Rows, TextWidth>::growReadBatch() noexcept {
  readBatch_ = std::min(maxReadBatch_, 2 * readBatch_);
}

template <int Rows, int TextWidth>
EngineValue* VeltoIOHandler<Rows, TextWidth>::loadDefaultValue() {
  if (!defaultLoaded_) {
    if (EngineInterface* e = engine()) e->AttributeDefault(handle_, &defaultValue_);
    defaultLoaded_ = true;
  }
  return &defaultValue_;
}

// --- Writing.

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::assignAlone(ValueCell& cell, EngineValue* value) {
  EngineInterface* e = engine();
  if (!e) return false;
  return checked(e->ValueAssign(handle_, slicedDimension_ == 0 ? nullptr : cell.tuple, value));
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::queueRow(ValueCell& cell, EngineValue* value, bool flushWhenFull) {
  if (slicedDimension_ == 0) return assignAlone(cell, value);
  const bool addsElement = isSetLike() && value->integer == 1;
  int units = 0;
  if (stringStorage_ && !addsElement) {
    units = textUnits(value->string.text, std::max(value->string.length, 0));
    if (units > stringCapacity_ - 1) {
      // Too long for a slot: after the queued rows, alone and whole.
      const bool flushed = pendingElements_ + pendingValues_ == 0 || flushQueued() == 1;
      return assignAlone(cell, value) && flushed;
    }
  }
  // The area this row goes to must have room, whatever the caller asked; a failure adding elements
  // keeps the rows queued, so a second pass sends them.
  const auto areaFull = [&] {
    return addsElement ? pendingElements_ >= Rows : pendingValues_ >= writeBatch_;
  };
  bool ok = true;
  for (int pass = 0; pass < 2 && areaFull(); ++pass) ok = flushQueued() == 1 && ok;
  // Without an engine nothing could be sent: the row is refused rather than written past the area.
  if (areaFull()) return false;
  // Every slot queued below is written whole, so no slot needs preparing first.
  TransferBlock& b = block();
  if (addsElement) {
    b.elements()[pendingElements_++] = cell.tuple[0];
  } else {
    const std::ptrdiff_t row = pendingValues_++;
    std::copy_n(cell.tuple, slicedDimension_, b.tuples() + row * slicedDimension_);
    EngineValue& slot = b.values()[row];
    if (stringStorage_) {
      wchar_t* text = b.texts() + row * stringCapacity_;
      std::copy_n(value->string.text, units, text);
      text[units] = L'\0';
      slot.string = {std::min(stringCapacity_, std::max(value->string.length, units)), text};
    } else {
      slot = *value;
    }
  }
  ++pendingTotal_;
  if (!flushWhenFull || pendingTotal_ != writeBatch_) return ok;
  return flushQueued() == 1 && ok;
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::assignCurrent(bool flushWhenFull) {
  return queueValue(current_, current_.as(storageType_), flushWhenFull);
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::assignCell(ValueCell& cell, bool flushWhenFull) {
  return queueValue(cell, cell.as(storageType_), flushWhenFull);
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::assignScalarCell(ValueCell& cell) {
  return assignScalarValue(cell.as(storageType_));
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::assignScalarValue(EngineValue* value) {
  EngineInterface* e = engine();
  if (!e) return false;
  return checked(e->ValueAssign(handle_, nullptr, value));
}

template <int Rows, int TextWidth>
int VeltoIOHandler<Rows, TextWidth>::flushQueued() {
  if (pendingElements_ + pendingValues_ == 0) {
    pendingTotal_ = 0;
    return 1;
  }
  EngineInterface* e = engine();
  if (!e) return 0;
  TransferBlock& b = *transferBlock_;
  if (pendingElements_ > 0) {
    const int count = pendingElements_;
    pendingElements_ = 0;
    if (e->SetAddElementRecursiveMulti(handle_, count, b.elements()) == 0) {
      // The rows may use the elements that failed: they wait for the next flush.
      pendingTotal_ = 0;
      captureError();
      return 0;
    }
  }
  int status = 1;
  if (pendingValues_ > 0) {
    const int count = pendingValues_;
    pendingValues_ = 0;
    status &= e->ValueAssignMulti(handle_, count, b.tuples(), b.values());
  }
  pendingTotal_ = 0;
  if (status == 0) captureError();
  return status;
}

template <int Rows, int TextWidth>
bool VeltoIOHandler<Rows, TextWidth>::flush() {
  flushQueued();
  return errorCode_ == 0;
}

// --- Element names.

template <int Rows, int TextWidth>
int VeltoIOHandler<Rows, TextWidth>::elementFromName(std::wstring& name, bool lookupOnly, bool trimmed) {
  if (!isSetLike() || name.empty()) return 0;
  if (const auto found = elementByName_.find(std::wstring_view(name)); found != elementByName_.end()) {
    return found->second;
  }
  // The two caches answer as one: a name met through the UTF-8 path needs no second engine call.
  // The conversion drops invalid units, so a hit counts only when it kept the whole name.
  if (elementByUtf8Name_.size() != 0) {
    const std::string label = wstring_to_utf8(name);
    if (const int* found = elementByUtf8Name_.find(label, LabelCache::hashOf(label));
        found != nullptr && utf8_to_wstring(label) == name) {
      return *found;
    }
  }
  const std::wstring key = name;  // cached as given, before cleaning
  const int element = askElement(name, lookupOnly, trimmed);
  if (element != 0) elementByName_.emplace(key, element);
  return element;
}

template <int Rows, int TextWidth>
int VeltoIOHandler<Rows, TextWidth>::elementFromUtf8Name(std::string_view label, std::uint64_t hash,
                                                         bool lookupOnly) {
  if (!isSetLike() || label.empty()) return 0;
  if (const int* found = elementByUtf8Name_.find(label, hash)) return *found;
  // Cached by label only, so that a new label costs one cache entry, not two; the wide cache is
  // still asked when the handler has used it. The label is widened into room kept from label to
  // label.
  std::wstring& name = wideName_;
  widen_utf8(label, name);
  if (!elementByName_.empty()) {
    if (const auto found = elementByName_.find(std::wstring_view(name)); found != elementByName_.end()) {
      return found->second;
    }
  }
  const int element = askElement(name, lookupOnly, false);
  if (element != 0) elementByUtf8Name_.insert(label, hash, element);
  return element;
}

template <int Rows, int TextWidth>
int VeltoIOHandler<Rows, TextWidth>::askElement(std::wstring& name, bool lookupOnly, bool trimmed) {
  if (!trimmed) sanitize_element_name(name, kElementNameTrimSet);
  // A label cleaned to nothing but blanks is an empty label: the engine has no element for it,
  // and none is added.
  if (is_blank_element_name(name)) return 0;
  EngineInterface* e = engine();
  if (!e) return 0;
  int element = 0;
  if (lookupOnly) {
    e->SetNameToElement(handle_, name.c_str(), &element);
    return element;
  }
  int created = 0;
  if (e->SetElementNumber(handle_, name.c_str(), 1, &element, &created) != 1) {
    captureError();
    return element;
  }
  // The element joins the set through the current row.
  current_.tuple[0] = element;
  if (current_.storageType == kStorageDouble) {
    current_.value.real = 1.0;
  } else {
    current_.storageType = kStorageInteger;
    current_.value.integer = 1;
  }
  EngineValue* one = current_.as(storageType_);
  if (slicedDimension_ != 0) {
    queueValue(current_, one, true);
  } else {
    checked(e->ValueAssign(handle_, nullptr, one));
  }
  return element;
}

template <int Rows, int TextWidth>
const std::string& VeltoIOHandler<Rows, TextWidth>::utf8NameFromElement(int element,
                                                                        TextTransformer* transformer) {
  static const std::string kNoName;
  if (element == 0 || !isSetLike()) return kNoName;
  if (const std::string* known = knownName(element)) return *known;
  if (transformer) {
    const std::wstring name = transformer->transform(declarationDomain().elementName(0, element));
    if (name.empty()) return kNoName;
    return keepName(element, wstring_to_utf8(name));
  }
  const std::wstring_view name = declarationDomain().elementName(0, element, nameBuffer_);
  if (name.empty()) return kNoName;
  // Plain ASCII converts unit for unit, as the general conversion would.
  if (std::all_of(name.begin(), name.end(),
                  [](wchar_t c) { return static_cast<std::make_unsigned_t<wchar_t>>(c) < 0x80; })) {
    return keepName(element, std::string(name.begin(), name.end()));
  }
  return keepName(element, wstring_to_utf8(name));
}

template <int Rows, int TextWidth>
const std::string* VeltoIOHandler<Rows, TextWidth>::knownName(int element) const {
  const auto index = static_cast<std::size_t>(element);
  if (element > 0 && index < denseNames_.size() && !denseNames_[index].empty()) return &denseNames_[index];
  if (sparseNames_.empty()) return nullptr;
  const auto found = sparseNames_.find(element);
  return found != sparseNames_.end() ? &found->second : nullptr;
}

template <int Rows, int TextWidth>
const std::string& VeltoIOHandler<Rows, TextWidth>::keepName(int element, std::string name) {
  const auto index = static_cast<std::size_t>(element);
  if (element > 0 && (index < denseNames_.size() || index < kAlwaysDenseElements ||
                      index < kPlacesPerDenseName * (denseNamesKept_ + 1))) {
    ++denseNamesKept_;
    if (index < denseNames_.size()) return denseNames_[index] = std::move(name);
    denseNames_.resize(index);  // "" for the numbers skipped, if any
    return denseNames_.emplace_back(std::move(name));
  }
  return sparseNames_.emplace(element, std::move(name)).first->second;
}

template <int Rows, int TextWidth>
std::wstring VeltoIOHandler<Rows, TextWidth>::tupleElementName(int position, TextTransformer* transformer) {
  if (position < 0 || position >= kMaxIndexPositions) return {};
  std::wstring name = declarationDomain().elementName(position, current_.tuple[position]);
  return transformer ? transformer->transform(name) : name;
}

template <int Rows, int TextWidth>
std::wstring VeltoIOHandler<Rows, TextWidth>::rangeElementName(int element) {
  if (rangeDomain_.slicedDimension() == 0) rangeDomain_.init(handle_);
  return rangeDomain_.elementName(0, element);
}

template <int Rows, int TextWidth>
VeltoDeclarationDomain& VeltoIOHandler<Rows, TextWidth>::declarationDomain() {
  if (declarationDomain_.slicedDimension() == 0) declarationDomain_.init(handle_);
  return declarationDomain_;
}

// --- Error record.

template <int Rows, int TextWidth>
int VeltoIOHandler<Rows, TextWidth>::captureError() {
  clearError();
  EngineInterface* e = engine();
  if (!e) return errorCode_;
  std::wstring text;
  const int code = last_engine_error(*e, &text);
  errorCode_ = code;
  if (code == 0 || code == kOutsideIndexCode || code == kNoFurtherValueCode) return code;
  errorMessage_ = name();
  errorMessage_ += L": ";
  errorMessage_ += text;
  errorMessage_ += L" (error ";
  errorMessage_ += std::to_wstring(code);
  errorMessage_ += L')';
  return code;
}

template <int Rows, int TextWidth>
void VeltoIOHandler<Rows, TextWidth>::clearError() noexcept {
  errorCode_ = 0;
  errorMessage_.clear();
}

template <int Rows, int TextWidth>
void VeltoIOHandler<Rows, TextWidth>::resetRead() {
  if (EngineInterface* e = engine()) e->ValueResetHandle(handle_);
  readCount_ = 0;
  readIndex_ = 0;
  readFailed_ = false;
  clearError();
}

template <int Rows, int TextWidth>
void VeltoIOHandler<Rows, TextWidth>::resetTransfer(bool resetEngine) {
  readFailed_ = false;
  stringStorage_ = storageType_ == kStorageString;
  if (stringStorage_) {
    writeBatch_ = std::min(Rows, kTextUnits / stringCapacity_);
    maxReadBatch_ = readBatch_ =
        std::min(Rows, kTextUnits / std::max(stringCapacity_, kSmallestReadBatchDivisor));
  }
  if (useTransferBlock_ && !transferBlock_) transferBlock_ = transferBlockPool().take();
  current_.storageType = storageType_;
  current_.tupleSize = slicedDimension_;
  if (stringStorage_) {
    current_.setCapacity(stringCapacity_);
  } else {
    current_.reset();
  }
  if (resetEngine && slicedDimension_ != 0) resetRead();
}

template <int Rows, int TextWidth>
void VeltoIOHandler<Rows, TextWidth>::copyTupleValue(ValueCell& target, const ValueCell& source) {
  std::copy_n(source.tuple, std::min<std::int64_t>(slicedDimension_, kMaxIndexPositions), target.tuple);
  if (!stringStorage_) {
    target.value = source.value;
    return;
  }
  const int length = std::max(source.value.string.length, 0);
  const int units = textUnits(source.value.string.text, length);
  target.reserveTextUnits(units + 1);
  std::copy_n(source.value.string.text, units, target.text);
  target.text[units] = L'\0';
  target.value.string = {std::min(std::max(length, units), target.textCapacity), target.text};
}

template class VeltoIOHandler<kBlockRows, kBlockTextUnits / kBlockRows>;

}  // namespace rezezez_ado
