// One identifier handle with the identifier's attributes, name, range set and calendar knowledge:
// the first part of every IO handler, and on its own a short-lived view of a range set. The engine
// is reached through the process-wide slot; the handles made here are owned here and counted by no
// API object. No engine failure is thrown: a failed query leaves zeros.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/core/engine_codes.h"
#include "module/transfer/velto_domain.h"

namespace rezezez_ado {

// The read-only bit of AttributeFlagsGet.
inline constexpr int kReadOnlyFlag = 0x10;

// A date as it crosses the engine's calendar operations: full year, month 1..12, UTC.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

class VeltoIOHandlerBase {
 public:
  // A new handle on the identifier `name` (slicing may be null: none), then its attributes.
  VeltoIOHandlerBase(std::wstring name, const int* slicing, int flags);
  // With no slicing and flags 0, a view of `handle` that deletes nothing; otherwise a new owned
  // handle on the same identifier. Handle 0 gives an empty object.
  VeltoIOHandlerBase(int handle, const int* slicing, int flags);
  virtual ~VeltoIOHandlerBase();

  // Each handle has one owner.
  VeltoIOHandlerBase(const VeltoIOHandlerBase&) = delete;
  VeltoIOHandlerBase& operator=(const VeltoIOHandlerBase&) = delete;

  // IdentifierHandleCreate on name() with the given domain handles, slicing and flags. A failing
  // status counts only when the engine's last error has a code: then false and handle unchanged.
  bool createHandle(const int* domainHandles, const int* slicing, int flags);
  // Type, dimensions, slicing and storage (3 read as 2) of handle(); a failed query leaves 0.
  void readAttributes();

  // The identifier's name, asked of the engine on first need when not given.
  const std::wstring& name();
  bool isSetLike() const noexcept;
  bool isReadOnly() const;
  int emptyIdentifier() const;
  // The name of an element-valued identifier's range set; "" for other types, without a call.
  std::wstring rangeSetName();

  bool isCalendar();
  bool rangeIsCalendar();
  // The root domain's first set handle when a calendar was found through it, else handle().
  int calendarHandle() const noexcept;
  // Engine status of SetElementToDate / SetDateToElement on calendarHandle(); 0 without a call
  // when isCalendar() is false (outputs untouched). Successful conversions are remembered.
  int elementToDate(int element, int& year, int& month, int& day, int& hour, int& minute, int& second);
  int dateToElement(int year, int month, int day, int hour, int minute, int second, int& element);

  int handle() const noexcept { return handle_; }
  int identifierType() const noexcept { return identifierType_; }
  int storageType() const noexcept { return storageType_; }
  std::int64_t dimension() const noexcept { return dimension_; }
  std::int64_t slicedDimension() const noexcept { return slicedDimension_; }
  const VeltoRootDomain& rootDomain() const noexcept { return rootDomain_; }
  const std::vector<int>& slicing() const noexcept { return slicing_; }

 protected:
  int handle_ = 0;
  int rangeHandle_ = 0;
  VeltoRootDomain rootDomain_;
  int ownedHandle_ = 0;
  std::wstring identifierName_;
  std::vector<int> slicing_ = std::vector<int>(kMaxIndexPositions, 0);
  int identifierType_ = 0;
  std::int64_t dimension_ = 0;
  std::int64_t slicedDimension_ = 0;
  int storageType_ = 0;
  int calendarState_ = -1;  // -1 not known yet, 0 no calendar

 private:
  struct DateHash {
    std::size_t operator()(const CalendarDate& date) const noexcept;
  };
  // Calendar tests through a root domain of `setHandle` (types 2 and 60, and a range set of
  // type 2); keeps the domain when a calendar is found.
  int calendarThroughRootDomain(int setHandle);
  // rangeHandle_, asked of the engine on first need; 0 when the identifier has no range set.
  int fetchedRangeHandle();

  std::unordered_map<int, CalendarDate> dateByElement_;
  std::unordered_map<CalendarDate, int, DateHash> elementByDate_;
};

// AttributeStorage of any handle, 3 not mapped; 0 when the query fails.
int storageOfHandle(int handle);

// The engine's last error: its code (0 none), and its text when `text` is given. Read through a
// buffer of 1024 units whose length the interface is told, so at most 1023 units and a NUL.
int last_engine_error(EngineInterface& engine, std::wstring* text);

}  // namespace rezezez_ado
