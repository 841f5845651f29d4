/*
 * Wraps one engine identifier handle. The constructors either adopt a given handle or get a new
 * one through createHandle on name(), and readAttributes then stores the type, dimensions, slicing
 * and storage, which the getters only read. Name, range set and calendar state are asked of the
 * engine lazily and kept in members for later calls once found. The calendar path picks one set,
 * either the handle itself or the first set of a root domain, and both conversions go through
 * calendarHandle() with results kept in two hash maps. ownedHandle_ and rangeHandle_ are handed to
 * delete_handle_quietly on destruction.
 */
#include "module/transfer/velto_io_handler_base.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "module/core/engine_slot.h"
#include "module/transfer/engine_text.h"

namespace rezezez_ado {
namespace {

// Identifier and set names start in a buffer the size of a string cell; longer ones are asked again.
constexpr int kNameUnits = 1024;
// APILastError's message buffer: the engine keeps at most 1023 units and a NUL.
constexpr int kLastErrorUnits = 1024;

// Type codes of the two kinds of set. Together with kIndexType they decide isSetLike(), and they
// steer isCalendar() to test either the set itself or, for a subset or index, its root domain.
constexpr int kRootSetType = 1;
constexpr int kSubsetType = 2;

// The whole name of `handle`; "" when the engine refuses.
std::wstring nameOfHandle(EngineInterface& engine, int handle) {
  // The third argument judges AttributeName's status for the read; here any nonzero status counts.
  return read_engine_text(
      kNameUnits, [&](EngineString& text) { return engine.AttributeName(handle, &text); },
      [](int status) { return status != 0; });
}

// The call domain's handles of every index position, as IdentifierHandleCreate takes them.
class CallDomainHandles : public VeltoCallDomain {
 public:
  // Only widens access: data() hands the call domain's protected handle array to createHandle as a
  // plain pointer.
  explicit CallDomainHandles(int identifierHandle) : VeltoCallDomain(identifierHandle) {}
  int* data() noexcept { return handles_; }
};

}  // namespace

// Folds the six fields in a fixed order, each step mixing the field's hash with the shifted
// running seed, so swapping two fields' values usually changes the result; equality is
// CalendarDate's defaulted ==.
std::size_t VeltoIOHandlerBase::DateHash::operator()(const CalendarDate& date) const noexcept {
  std::size_t seed = 0;
  for (const int field : {date.year, date.month, date.day, date.hour, date.minute, date.second}) {
    seed ^= std::hash<int>{}(field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

// If createHandle fails, handle_ stays 0 and readAttributes leaves every attribute zero.
VeltoIOHandlerBase::VeltoIOHandlerBase(std::wstring name, const int* slicing, int flags)
    : identifierName_(std::move(name)) {
  createHandle(nullptr, slicing, flags);
  readAttributes();
}

// handle_ is set first so that name() inside createHandle asks the engine for the identifier's
// name through the given handle; that is how the new handle ends up on the same identifier.
VeltoIOHandlerBase::VeltoIOHandlerBase(int handle, const int* slicing, int flags) : handle_(handle) {
  // Handle 0 makes no engine call at all: every attribute keeps its default and calendarState_
  // stays unknown.
  if (handle == 0) return;
  if (slicing == nullptr && flags == 0) {
    // A view: the handle stays its giver's.
    readAttributes();
    return;
  }
  {
    // The call domain is built from the given handle, and so is the slicing when none is passed.
    CallDomainHandles callDomain(handle);
    if (slicing == nullptr) {
      // slicing_ serves only as scratch here; readAttributes zeroes it and reads it again
      // afterwards.
      checked_engine_interface().AttributeSlicing(handle, slicing_.data());
      slicing = slicing_.data();
    }
    // On failure handle_ keeps the given handle and ownedHandle_ stays 0, so the object then reads
    // the given handle's attributes, as a view would.
    createHandle(callDomain.data(), slicing, flags);
  }
  readAttributes();
}

// Releases only handles this object got itself: ownedHandle_ from createHandle and rangeHandle_
// from fetchedRangeHandle.
VeltoIOHandlerBase::~VeltoIOHandlerBase() {
  delete_handle_quietly(ownedHandle_);
  delete_handle_quietly(rangeHandle_);
}

bool VeltoIOHandlerBase::createHandle(const int* domainHandles, const int* slicing, int flags) {
  EngineInterface& engine = checked_engine_interface();
  const std::wstring& identifier = name();
  int created = 0;
  // The engine only reads the domain and slicing arrays.
  const int status = engine.IdentifierHandleCreate(identifier.c_str(), const_cast<int*>(domainHandles),
                                                   const_cast<int*>(slicing), flags, &created);
  // A failure without a last-error code counts as success.
  if (status != 1 && last_engine_error(engine, nullptr) != 0) return false;
  // A zero answer or the same handle again leaves ownedHandle_ as it was; only a different handle
  // replaces the old one, which is released first.
  if (created != 0 && created != ownedHandle_) {
    delete_handle_quietly(ownedHandle_);
    ownedHandle_ = created;
  }
  // After success handle_ is the owned handle, which is still 0 when the engine gave none on a
  // first call.
  handle_ = ownedHandle_;
  return true;
}

void VeltoIOHandlerBase::readAttributes() {
  // Reset first, so handle 0 or a failed query leaves zeros rather than values from an earlier
  // handle.
  identifierType_ = 0;
  dimension_ = 0;
  slicedDimension_ = 0;
  storageType_ = 0;
  std::fill(slicing_.begin(), slicing_.end(), 0);
  if (handle_ == 0) return;
  EngineInterface& engine = checked_engine_interface();
  int type = 0;
  engine.AttributeType(handle_, &type);
  identifierType_ = type;
  int dimension = 0;
  int slicedDimension = 0;
  engine.AttributeDimension(handle_, &dimension, &slicedDimension);
  // An answer outside the 32 positions counts as a failed query.
  if (plausible_dimensions(dimension, slicedDimension)) {
    dimension_ = dimension;
    slicedDimension_ = slicedDimension;
    // Slicing is read only with plausible dimensions; otherwise slicing_ stays all zeros.
    engine.AttributeSlicing(handle_, slicing_.data());
  }
  int storage = 0;
  engine.AttributeStorage(handle_, &storage);
  // Binary storage is reported as integer storage; storageOfHandle below reports the raw value.
  storageType_ = storage == kStorageBinary ? kStorageInteger : storage;
}

const std::wstring& VeltoIOHandlerBase::name() {
  // An empty answer is not remembered, so a refused name is asked again on the next call.
  if (identifierName_.empty() && handle_ != 0)
    identifierName_ = nameOfHandle(checked_engine_interface(), handle_);
  return identifierName_;
}

bool VeltoIOHandlerBase::isSetLike() const noexcept {
  return identifierType_ == kRootSetType || identifierType_ == kSubsetType || identifierType_ == kIndexType;
}

bool VeltoIOHandlerBase::isReadOnly() const {
  // Not cached: the flags are read from the engine on each call.
  if (handle_ == 0) return false;
  int flags = 0;
  checked_engine_interface().AttributeFlagsGet(handle_, &flags);
  return (flags & kReadOnlyFlag) != 0;
}

int VeltoIOHandlerBase::emptyIdentifier() const {
  // Passes handle_ even when it is 0 and returns the engine's answer unchanged.
  return checked_engine_interface().IdentifierEmpty(handle_);
}

std::wstring VeltoIOHandlerBase::rangeSetName() {
  if (identifierType_ != kElementValuedType) return {};
  const int range = fetchedRangeHandle();
  return range == 0 ? std::wstring() : nameOfHandle(checked_engine_interface(), range);
}

int VeltoIOHandlerBase::fetchedRangeHandle() {
  // A 0 answer looks the same as "not asked yet", so an identifier without a range set queries the
  // engine on every call.
  if (rangeHandle_ == 0) rangeHandle_ = range_set_handle(checked_engine_interface(), handle_);
  return rangeHandle_;
}

int VeltoIOHandlerBase::calendarThroughRootDomain(int setHandle) {
  // Only the root domain's first set is tested. The domain is kept in rootDomain_ only when that
  // set is a calendar, which makes calendarHandle() convert through it.
  const VeltoRootDomain domain(setHandle);
  const int first = domain.domainHandle(0);
  const int state = first == 0 ? 0 : checked_engine_interface().SetIsCalendar(first);
  if (state != 0) rootDomain_.init(setHandle);
  return state;
}

bool VeltoIOHandlerBase::isCalendar() {
  // Types above subset, other than index, answer false without touching calendarState_. A subset
  // or index tests its root domain's first set; a root set tests itself.
  if (identifierType_ > kSubsetType && identifierType_ != kIndexType) return false;
  if (calendarState_ < 0) {
    // Handle 0 answers false and leaves the state unknown, so a later call asks again.
    if (handle_ == 0) return false;
    if (identifierType_ == kSubsetType || identifierType_ == kIndexType) {
      calendarState_ = calendarThroughRootDomain(handle_);
    } else {
      calendarState_ = checked_engine_interface().SetIsCalendar(handle_);
    }
  }
  return calendarState_ != 0;
}

bool VeltoIOHandlerBase::rangeIsCalendar() {
  if (identifierType_ != kElementValuedType) return false;
  // calendarState_ is shared with isCalendar(); the type checks at the top of both decide which
  // question it answers.
  if (calendarState_ < 0) {
    const int range = fetchedRangeHandle();
    if (range == 0) {
      calendarState_ = 0;
    } else if (VeltoIOHandlerBase(range, nullptr, 0).identifierType() == kSubsetType) {
      calendarState_ = calendarThroughRootDomain(range);
    } else {
      calendarState_ = checked_engine_interface().SetIsCalendar(range);
    }
  }
  return calendarState_ != 0;
}

int VeltoIOHandlerBase::calendarHandle() const noexcept {
  const int root = rootDomain_.domainHandle(0);
  return root != 0 ? root : handle_;
}

// A remembered conversion answers with the engine's success status. The engine's date of an element
// also answers that date's way back.
int VeltoIOHandlerBase::elementToDate(int element, int& year, int& month, int& day, int& hour, int& minute,
                                      int& second) {
  if (!isCalendar()) return 0;
  if (const auto known = dateByElement_.find(element); known != dateByElement_.end()) {
    const CalendarDate& date = known->second;
    year = date.year;
    month = date.month;
    day = date.day;
    hour = date.hour;
    minute = date.minute;
    second = date.second;
    return 1;
  }
  const int status = checked_engine_interface().SetElementToDate(calendarHandle(), element, &year, &month,
                                                                 &day, &hour, &minute, &second);
  if (status != 0) {
    const CalendarDate date{year, month, day, hour, minute, second};
    // emplace keeps an existing entry, so a date first learned through dateToElement keeps the
    // element it was given there.
    dateByElement_.emplace(element, date);
    elementByDate_.emplace(date, element);
  }
  return status;
}

int VeltoIOHandlerBase::dateToElement(int year, int month, int day, int hour, int minute, int second,
                                      int& element) {
  if (!isCalendar()) return 0;
  const CalendarDate date{year, month, day, hour, minute, second};
  if (const auto known = elementByDate_.find(date); known != elementByDate_.end()) {
    element = known->second;
    return 1;
  }
  const int status = checked_engine_interface().SetDateToElement(calendarHandle(), year, month, day, hour,
                                                                 minute, second, &element);
  // Only this direction: the date as given need not be the engine's own spelling of it.
  if (status != 0) elementByDate_.emplace(date, element);
  return status;
}

int storageOfHandle(int handle) {
  int storage = 0;
  // Unlike readAttributes, no binary-to-integer mapping and no check for handle 0.
  checked_engine_interface().AttributeStorage(handle, &storage);
  return storage;
}

int last_engine_error(EngineInterface& engine, std::wstring* text) {
  std::array<wchar_t, kLastErrorUnits> buffer{};
  int code = 0;
  engine.APILastError(&code, buffer.data(), kLastErrorUnits);
  // Forces an end even if the engine filled all 1024 units, so the copy into text stops inside the
  // buffer.
  buffer.back() = L'\0';
  if (text) *text = buffer.data();
  return code;
}

}  // namespace rezezez_ado
