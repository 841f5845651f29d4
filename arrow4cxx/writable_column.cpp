/*
 * Builds Arrow arrays from writes addressed by row, one column object per column. Each column
 * keeps lastRow. A write to a row beyond lastRow + 1 first fills the skipped rows, with nulls or,
 * in the variants built with a default, with that default, and then appends its own value.
 * WritableColumn refuses every setter with a fixed text. BuilderColumn owns the Arrow builder and
 * the fill logic, ValueColumn and TimestampColumn add construction and conversion, and
 * WritableColumnDate64 converts tm records or double seconds to milliseconds. Failures are
 * reported by returning false with errorText set.
 */
#include "arrow4cxx/writable_column.h"

#include <arrow/status.h>
#include <arrow/type.h>

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "arrow4cxx/civil_date.h"

namespace arrow4cxx {

namespace {

// Room reserved in every builder, so the first rows append without reallocation.
constexpr std::int64_t kReservedRows = 131072;
constexpr std::int64_t kMillisecondsPerSecond = 1000;

constexpr const char* kOutOfUnitRange = "Date-time out of range for the column's unit";
constexpr const char* kOutOfDate64Range = "Value out of range for a date64 column";
constexpr const char* kMissingDefault = "Column default points at no value";

// Error texts longer than the short-string buffer allocate; a writer never throws for that.
bool storeError(std::string& errorText, std::string_view text) noexcept {
  try {
    errorText.assign(text);
  } catch (const std::bad_alloc&) {
    errorText.clear();
  }
  return false;
}

// DefaultValue.value holds a pointer for the string and date-time defaults.
template <class Pointee>
const Pointee* pointerIn(const DefaultValue& def) noexcept {
  // The pointer is copied out of the byte buffer with memcpy, which needs no alignment of
  // def.value.
  static_assert(sizeof(const Pointee*) <= sizeof(def.value));
  const Pointee* pointer = nullptr;
  std::memcpy(&pointer, def.value, sizeof pointer);
  return pointer;
}

template <class Stored>
Stored storedDefault(const DefaultValue& def, const char*& refusal) {
  if constexpr (std::is_same_v<Stored, double>) {
    double value = 0.0;
    std::memcpy(&value, def.value, sizeof value);
    return value;
  } else if constexpr (std::is_same_v<Stored, std::int32_t>) {
    std::int32_t value = 0;
    std::memcpy(&value, def.value, sizeof value);
    return value;
  } else if constexpr (std::is_same_v<Stored, bool>) {
    for (const unsigned char byte : def.value)
      if (byte != 0) return true;
    return false;
  } else {
    static_assert(std::is_same_v<Stored, std::string>);
    if (def.size <= 0) return std::string();
    const char* text = pointerIn<char>(def);
    if (text == nullptr) {
      refusal = kMissingDefault;
      return std::string();
    }
    return std::string(text, static_cast<std::size_t>(def.size));
  }
}

// A string builder writes the value's offset before it grows its byte buffer; when growing fails,
// that stray offset would shift every later value by a row. With the bytes reserved first, nothing
// can fail after the offset.
template <class Builder, class Value>
arrow::Status appendOne(Builder& builder, const Value& value) {
  if constexpr (std::is_base_of_v<arrow::StringBuilder, Builder>) {
    const std::string_view text(value);
    ARROW_RETURN_NOT_OK(builder.ReserveData(static_cast<std::int64_t>(text.size())));
    return builder.Append(text);
  } else {
    return builder.Append(value);
  }
}

std::shared_ptr<arrow::TimestampBuilder> makeTimestampBuilder(arrow::TimeUnit::type unit,
                                                              arrow::MemoryPool* pool) {
  return std::make_shared<arrow::TimestampBuilder>(arrow::timestamp(unit), pool);
}

}  // namespace

// tmToSeconds(record) times multiplier. On int64 overflow the builtin reports true and units is
// left untouched.
bool tmToEpochUnits(const std::tm& record, std::int64_t multiplier, std::int64_t& units) noexcept {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(tmToSeconds(record), multiplier, &product)) return false;
  units = product;
  return true;
}

WritableColumn::WritableColumn(std::int32_t typeCode, const std::string& name, std::int32_t position)
    : typeCode(typeCode), position(position), name(name) {}

WritableColumn::~WritableColumn() = default;

bool WritableColumn::setDateTime(std::int32_t, const std::tm&) {
  return storeError(errorText, "Column is not an timestamp column");
}
bool WritableColumn::setString(std::int32_t, const std::string&) {
  return storeError(errorText, "Column is not an string column");
}
bool WritableColumn::setDouble(std::int32_t, double) {
  return storeError(errorText, "Column is not an double column");
}
bool WritableColumn::setBool(std::int32_t, bool) {
  return storeError(errorText, "Column is not an bool column");
}
bool WritableColumn::setInt(std::int32_t, std::int32_t) {
  return storeError(errorText, "Column is not an integer column");
}

std::string WritableColumn::getErrorText() const { return errorText; }

std::int32_t WritableColumn::getLastRow() const { return lastRow; }

namespace detail {

template <class Kind, bool WithDefault>
BuilderColumn<Kind, WithDefault>::BuilderColumn(const std::string& name, std::int32_t position,
                                                std::shared_ptr<Builder> columnBuilder)
    : WritableColumn(Kind::code, name, position), builder(std::move(columnBuilder)) {
  // A failed reservation shows again, with its message, at the append that needs the room.
  static_cast<void>(builder->Reserve(kReservedRows));
}

template <class Kind, bool WithDefault>
bool BuilderColumn<Kind, WithDefault>::moveToRow(std::int32_t row) {
  // Computed in 64 bits so the subtraction cannot overflow. Example: lastRow 2 and row 5 give
  // skipped = 2, so rows 3 and 4 are filled before row 5 is written.
  const std::int64_t skipped = static_cast<std::int64_t>(row) - lastRow - 1;
  if (skipped > 0) {
    arrow::Status status;
    if constexpr (WithDefault) {
      // A bad default is refused only when a fill is needed; a write to the next row succeeds
      // regardless.
      if (defaultRefusal != nullptr) return refuse(defaultRefusal);
      // Defaults are appended one at a time and stop at the first failure.
      for (std::int64_t i = 0; i < skipped && status.ok(); ++i) status = appendOne(*builder, defaultValue);
    } else {
      status = builder->AppendNulls(skipped);
    }
    if (!status.ok()) {
      // Whatever was filled before the failure stays written.
      lastRow = static_cast<std::int32_t>(builder->length() - 1);
      return storeError(errorText, status.message());
    }
  }
  lastRow = row;
  return true;
}

template <class Kind, bool WithDefault>
arrow::ArrayBuilder& BuilderColumn<Kind, WithDefault>::arrayBuilder() {
  return *builder;
}

template <class Kind, bool WithDefault>
bool BuilderColumn<Kind, WithDefault>::appendChecked(std::int32_t row, typename Kind::Value value) {
  if (!BuilderColumn::moveToRow(row)) return false;
  const arrow::Status status = appendOne(*builder, value);
  if (!status.ok()) {
    // The row stays unwritten, so a later fill gives it a null or the default.
    lastRow = static_cast<std::int32_t>(static_cast<std::int64_t>(row) - 1);
    return storeError(errorText, status.message());
  }
  return true;
}

template <class Kind, bool WithDefault>
bool BuilderColumn<Kind, WithDefault>::refuse(std::string_view text) {
  return storeError(errorText, text);
}

template <class Kind, bool WithDefault>
ValueColumn<Kind, WithDefault>::ValueColumn(const std::string& name, std::int32_t position,
                                            arrow::MemoryPool* pool)
  requires(!WithDefault)
    : BuilderColumn<Kind, WithDefault>(name, position, std::make_shared<typename Kind::Builder>(pool)) {}

template <class Kind, bool WithDefault>
ValueColumn<Kind, WithDefault>::ValueColumn(const std::string& name, std::int32_t position,
                                            const DefaultValue& def, arrow::MemoryPool* pool)
  requires(WithDefault)
    : BuilderColumn<Kind, WithDefault>(name, position, std::make_shared<typename Kind::Builder>(pool)) {
  // storedDefault may set defaultRefusal; the column is still built, and the refusal surfaces at
  // the first fill.
  this->defaultValue = storedDefault<typename Kind::Stored>(def, this->defaultRefusal);
}

template <bool WithDefault>
TimestampColumn<WithDefault>::TimestampColumn(const std::string& name, std::int32_t position,
                                              arrow::TimeUnit::type unit, arrow::MemoryPool* pool)
  requires(!WithDefault)
    : BuilderColumn<TimestampKind, WithDefault>(name, position, makeTimestampBuilder(unit, pool)),
      multiplier(timeUnitFactor[static_cast<std::size_t>(unit)]),
      timestampType(this->builder->type()) {}

template <bool WithDefault>
TimestampColumn<WithDefault>::TimestampColumn(const std::string& name, std::int32_t position,
                                              arrow::TimeUnit::type unit, const DefaultValue& def,
                                              arrow::MemoryPool* pool)
  requires(WithDefault)
    : BuilderColumn<TimestampKind, WithDefault>(name, position, makeTimestampBuilder(unit, pool)),
      multiplier(timeUnitFactor[static_cast<std::size_t>(unit)]),
      timestampType(this->builder->type()) {
  // The tm default is converted into the column's units once, here. A missing or overflowing
  // record is kept as a refusal and reported at the first fill rather than thrown.
  const std::tm* record = pointerIn<std::tm>(def);
  if (record == nullptr)
    this->defaultRefusal = kMissingDefault;
  else if (!tmToEpochUnits(*record, multiplier, this->defaultValue))
    this->defaultRefusal = kOutOfUnitRange;
}

template <bool WithDefault>
bool TimestampColumn<WithDefault>::setDateTime(std::int32_t row, const std::tm& value) {
  std::int64_t units = 0;
  // An overflow is refused before the row is touched, so lastRow is left unchanged.
  if (!tmToEpochUnits(value, multiplier, units)) return this->refuse(kOutOfUnitRange);
  return this->appendAt(row, units);
}

// Date64Kind is instantiated only without a default, which is the base of WritableColumnDate64.
template struct BuilderColumn<DoubleKind, false>;
template struct BuilderColumn<DoubleKind, true>;
template struct BuilderColumn<IntKind, false>;
template struct BuilderColumn<IntKind, true>;
template struct BuilderColumn<BoolKind, false>;
template struct BuilderColumn<BoolKind, true>;
template struct BuilderColumn<StringKind, false>;
template struct BuilderColumn<StringKind, true>;
template struct BuilderColumn<TimestampKind, false>;
template struct BuilderColumn<TimestampKind, true>;
template struct BuilderColumn<Date64Kind, false>;
template struct ValueColumn<DoubleKind, false>;
template struct ValueColumn<DoubleKind, true>;
template struct ValueColumn<IntKind, false>;
template struct ValueColumn<IntKind, true>;
template struct ValueColumn<BoolKind, false>;
template struct ValueColumn<BoolKind, true>;
template struct ValueColumn<StringKind, false>;
template struct ValueColumn<StringKind, true>;
template struct TimestampColumn<false>;
template struct TimestampColumn<true>;

}  // namespace detail

WritableColumnDate64::WritableColumnDate64(const std::string& name, std::int32_t position,
                                           arrow::MemoryPool* pool)
    : BuilderColumn(name, position, std::make_shared<arrow::Date64Builder>(pool)) {}

bool WritableColumnDate64::setDateTime(std::int32_t row, const std::tm& value) {
  std::int64_t milliseconds = 0;
  // Whole seconds times 1000; a product outside int64 is refused.
  if (!tmToEpochUnits(value, kMillisecondsPerSecond, milliseconds)) return refuse(kOutOfUnitRange);
  return appendAt(row, milliseconds);
}

bool WritableColumnDate64::setDouble(std::int32_t row, double value) {
  // llround is only defined inside the long long range, so that range is tested first; the
  // comparisons are false for NaN and refuse it too.
  constexpr double kTwoToThe63 = 9223372036854775808.0;
  if (!(value >= -kTwoToThe63 && value < kTwoToThe63)) return refuse(kOutOfDate64Range);
  std::int64_t milliseconds = 0;
  // llround rounds half away from zero, so fractions become whole seconds before scaling: 1.5
  // gives 2000 ms. A value inside the long long range can still overflow once multiplied; 1e16 s
  // would be 1e19 ms, which is refused.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(std::llround(value)), kMillisecondsPerSecond,
                             &milliseconds))
    return refuse(kOutOfDate64Range);
  return appendAt(row, milliseconds);
}

}  // namespace arrow4cxx
