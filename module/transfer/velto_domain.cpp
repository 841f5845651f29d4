/*
 * Reads an identifier's index sets from the engine through the process-wide slot and keeps the set
 * handles it receives, deleting them when the record is refilled or destroyed. init fills the
 * dimension, the sliced dimension and the name. initWith adds one handle per index position
 * through the query a subclass passes, and flags the free positions, which start at offset_. Set
 * and element names are read on demand through the stored handles, either into new strings or into
 * a NameBuffer reused from call to call. VeltoRangeDomain keeps only a range set handle, at
 * position 0.
 */
#include "module/transfer/velto_domain.h"

#include <algorithm>

#include "module/transfer/engine_text.h"

namespace rezezez_ado {
namespace {

// The set and identifier names start in a buffer the size of a cell; longer ones are asked again.
constexpr int kSetNameUnits = kDefaultTextCapacity;

}  // namespace

// dimension_ handles are deleted. A range domain has dimension_ 0, so its own destructor, which
// runs first, releases its one handle.
VeltoDomain::~VeltoDomain() { releaseHandles(dimension_); }

void VeltoDomain::init(int identifierHandle) {
  if (identifierHandle == 0) return;
  EngineInterface& engine = checked_engine_interface();
  // The previous identifier's handles are released before the new query, and the record is emptied
  // so a failed query leaves zeros.
  clear(dimension_);
  int dimension = 0;
  int slicedDimension = 0;
  engine.AttributeDimension(identifierHandle, &dimension, &slicedDimension);
  // Example: dimension 3 with 2 sliced gives offset 1, so free positions 0 and 1 are handles_[1]
  // and handles_[2].
  if (plausible_dimensions(dimension, slicedDimension)) {
    dimension_ = dimension;
    slicedDimension_ = slicedDimension;
    offset_ = dimension_ - slicedDimension_;
  }
  const std::wstring name = read_engine_text(
      kSetNameUnits, [&](EngineString& text) { return engine.AttributeName(identifierHandle, &text); },
      [](int) { return true; });
  // The buffer needs one unit more than the name, for its NUL. Growth stops at kMaxTextCapacity,
  // and setText cuts a longer name.
  if (name.size() >= static_cast<std::size_t>(nameCell_.textCapacity)) {
    nameCell_.setCapacity(static_cast<int>(std::min<std::size_t>(name.size() + 1, kMaxTextCapacity)));
  }
  nameCell_.setText(name);
}

void VeltoDomain::initWith(int identifierHandle, DomainQuery query) {
  if (identifierHandle == 0) return;
  // The call is qualified so the base init runs; a virtual call would reach the subclass's init,
  // which calls initWith again.
  VeltoDomain::init(identifierHandle);
  // No dimension (a scalar, or a failed or implausible query): no handle query at all.
  if (dimension_ == 0) return;
  EngineInterface& engine = checked_engine_interface();
  (engine.*query)(identifierHandle, handles_);
  for (std::int64_t i = offset_; i < offset_ + slicedDimension_; ++i) {
    if (handles_[i] != 0) engine.AttributeFlagsSet(handles_[i], kDomainHandleFlags);
  }
}

int VeltoDomain::domainHandle(int i) const {
  // i counts free positions, so position i is stored at handles_[offset_ + i].
  if (i < 0 || i >= slicedDimension_) return 0;
  return handles_[offset_ + i];
}

std::wstring VeltoDomain::indexName(int i) const {
  const int set = domainHandle(i);
  if (set == 0) return {};
  const EngineInterfacePtr& engine = get_engine_interface();
  if (!engine) return {};
  return read_engine_text(
      kSetNameUnits, [&](EngineString& text) { return engine->AttributeName(set, &text); },
      [](int) { return true; });
}

std::wstring VeltoDomain::elementName(int i, int element) const {
  const int set = domainHandle(i);
  if (set == 0) return {};
  const EngineInterfacePtr& engine = get_engine_interface();
  if (!engine) return {};
  return read_engine_text(
      kNameBufferUnits, [&](EngineString& text) { return engine->SetElementToName(set, element, &text); },
      [](int status) { return status == 1; });
}

std::wstring_view VeltoDomain::elementName(int i, int element, NameBuffer& buffer) const {
  const int set = domainHandle(i);
  if (set == 0) return {};
  const EngineInterfacePtr& engine = get_engine_interface();
  if (!engine) return {};
  // As read_engine_text does, into a zeroed buffer: only what the last call let the engine write
  // is cleared again, not the whole room.
  std::wstring& units = buffer.units;
  // A buffer of another size, whether new or grown earlier by a long name, is replaced by
  // kNameBufferUnits zeros.
  if (units.size() != static_cast<std::size_t>(kNameBufferUnits)) {
    units.assign(static_cast<std::size_t>(kNameBufferUnits), L'\0');
  } else {
    std::fill_n(units.begin(), std::min(buffer.written, units.size()), L'\0');
  }
  buffer.written = units.size();  // until the engine reports less
  EngineString text{static_cast<std::int32_t>(units.size()), units.data()};
  if (engine->SetElementToName(set, element, &text) != 1) return {};
  // A reported length above the room means the name was cut, so the buffer grows to that length
  // and the engine is asked again.
  if (text.length > static_cast<std::int32_t>(units.size())) {
    units.assign(static_cast<std::size_t>(text.length), L'\0');
    text = EngineString{static_cast<std::int32_t>(units.size()), units.data()};
    if (engine->SetElementToName(set, element, &text) != 1) return {};
  }
  // A negative length counts as nothing written, so the next call clears no units for it.
  buffer.written = static_cast<std::size_t>(std::max(text.length, 0));
  if (text.length < 1) return {};
  // The view takes at most text.length - 1 units and stops at the first NUL: a reported length of
  // 6 gives up to 5 units.
  const std::size_t limit = std::min(units.size(), static_cast<std::size_t>(text.length - 1));
  return std::wstring_view(units.data(), std::min(limit, units.find(L'\0')));
}

void VeltoDomain::releaseHandles(std::int64_t count) noexcept {
  // The loop never goes beyond the array, whatever count a caller passes.
  for (std::int64_t i = 0; i < count && i < kMaxIndexPositions; ++i) {
    delete_handle_quietly(handles_[i]);
    handles_[i] = 0;
  }
}

void VeltoDomain::clear(std::int64_t held) noexcept {
  releaseHandles(held);
  dimension_ = 0;
  slicedDimension_ = 0;
  offset_ = 0;
  nameCell_.reset();
}

void VeltoDeclarationDomain::init(int identifierHandle) {
  initWith(identifierHandle, &EngineInterface::AttributeDeclarationDomain);
}

VeltoRootDomain::VeltoRootDomain(int identifierHandle) { init(identifierHandle); }

void VeltoRootDomain::init(int identifierHandle) {
  initWith(identifierHandle, &EngineInterface::AttributeRootDomain);
}

VeltoCallDomain::VeltoCallDomain(int identifierHandle) { init(identifierHandle); }

void VeltoCallDomain::init(int identifierHandle) {
  initWith(identifierHandle, &EngineInterface::AttributeCallDomain);
}

VeltoRangeDomain::~VeltoRangeDomain() { releaseHandles(1); }

void VeltoRangeDomain::init(int identifierHandle) {
  if (identifierHandle == 0) return;
  EngineInterface& engine = checked_engine_interface();
  // A range domain holds at most handle 0, so only that handle is released.
  clear(1);
  if (const int range = range_set_handle(engine, identifierHandle); range != 0) {
    handles_[0] = range;
    slicedDimension_ = 1;
  }
}

bool plausible_dimensions(int dimension, int slicedDimension) noexcept {
  // Example: dimension 2 with 3 sliced fails, and so does dimension 33 with any sliced dimension.
  return dimension >= 0 && dimension <= kMaxIndexPositions && slicedDimension >= 0 &&
         slicedDimension <= dimension;
}

void delete_handle_quietly(int handle) noexcept {
  if (handle == 0) return;
  try {
    if (const EngineInterfacePtr& engine = get_engine_interface()) engine->IdentifierHandleDelete(handle);
  } catch (...) {
    // A deletion that could not run leaves the handle to the engine's project.
  }
}

int range_set_handle(EngineInterface& engine, int identifierHandle) {
  int range = 0;
  engine.AttributeElementRange(identifierHandle, &range);
  // 0 and -1 both mean that the identifier has no range set.
  return range == -1 ? 0 : range;
}

}  // namespace rezezez_ado
