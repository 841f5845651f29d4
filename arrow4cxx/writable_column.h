// Typed writers that fill one column of a new Arrow table row by row. Rows a caller skips become
// nulls, or the column's default in the kinds whose names end in WD. Nothing here throws: every
// setter reports by its result and keeps the reason in errorText.
#pragma once

#include <arrow/array/builder_base.h>
#include <arrow/array/builder_binary.h>
#include <arrow/array/builder_primitive.h>
#include <arrow/memory_pool.h>
#include <arrow/type_fwd.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "arrow4cxx/column_types.h"

namespace arrow4cxx {

// Units since 1970-01-01 00:00:00 UTC of an exchange record (month 1..12, full year; out-of-range
// fields are normalised): its seconds times `multiplier`. False, with `units` untouched, when the
// product does not fit 64 bits.
bool tmToEpochUnits(const std::tm& record, std::int64_t multiplier, std::int64_t& units) noexcept;

struct WritableColumn {
  WritableColumn(std::int32_t typeCode, const std::string& name, std::int32_t position);
  virtual ~WritableColumn();

  // Makes `row` the next row to write, filling the rows between the last one written and `row`.
  virtual bool moveToRow(std::int32_t row) = 0;
  // The setters of the base refuse: a kind overrides those its column type takes.
  virtual bool setDateTime(std::int32_t row, const std::tm& value);
  virtual bool setString(std::int32_t row, const std::string& value);
  virtual bool setDouble(std::int32_t row, double value);
  virtual bool setBool(std::int32_t row, bool value);
  virtual bool setInt(std::int32_t row, std::int32_t value);
  virtual std::string getErrorText() const;
  virtual std::int32_t getLastRow() const;
  // for ArrowTable::finish: the kind's builder
  virtual arrow::ArrayBuilder& arrayBuilder() = 0;

  std::int32_t lastRow = -1;
  std::int32_t typeCode;
  std::int32_t position;
  std::string name;
  std::string errorText;
};

namespace detail {

// What a kind appends (Value), keeps as its default (Stored) and its column type code.
struct DoubleKind {
  using Builder = arrow::DoubleBuilder;
  using Value = double;
  using Stored = double;
  static constexpr std::int32_t code = ColumnType::Double;
};
struct IntKind {
  using Builder = arrow::Int32Builder;
  using Value = std::int32_t;
  using Stored = std::int32_t;
  static constexpr std::int32_t code = ColumnType::Int;
};
struct BoolKind {
  using Builder = arrow::BooleanBuilder;
  using Value = bool;
  using Stored = bool;
  static constexpr std::int32_t code = ColumnType::Bool;
};
struct StringKind {
  using Builder = arrow::StringBuilder;
  using Value = std::string_view;
  using Stored = std::string;
  static constexpr std::int32_t code = ColumnType::String;
};
struct TimestampKind {
  using Builder = arrow::TimestampBuilder;
  using Value = std::int64_t;
  using Stored = std::int64_t;
  static constexpr std::int32_t code = ColumnType::Timestamp;
};
struct Date64Kind {
  using Builder = arrow::Date64Builder;
  using Value = std::int64_t;
  using Stored = std::int64_t;
  static constexpr std::int32_t code = ColumnType::Date64;
};

struct NoDefault {};

// The builder, the filling of skipped rows and the append shared by every kind. The builder's
// length stays lastRow + 1 while rows arrive in increasing order, also when an append fails.
template <class Kind, bool WithDefault>
struct BuilderColumn : WritableColumn {
  using Builder = typename Kind::Builder;

  BuilderColumn(const std::string& name, std::int32_t position, std::shared_ptr<Builder> columnBuilder);

  bool moveToRow(std::int32_t row) override;
  arrow::ArrayBuilder& arrayBuilder() override;

  std::shared_ptr<Builder> builder;
  // The value of skipped rows in the kinds with default.
  [[no_unique_address]] std::conditional_t<WithDefault, typename Kind::Stored, NoDefault> defaultValue{};
  // Set when the default could not be taken; filling skipped rows then fails with this text.
  const char* defaultRefusal = nullptr;

 protected:
  // moveToRow(row), then the value; on a failed append the row stays unwritten.
  bool appendAt(std::int32_t row, typename Kind::Value value);
  // Stores `text` and gives false, appending nothing.
  bool refuse(std::string_view text);
};

// The double, int, bool and string kinds: they take one setter and append its value as it is.
template <class Kind, bool WithDefault>
struct ValueColumn : BuilderColumn<Kind, WithDefault> {
  ValueColumn(const std::string& name, std::int32_t position,
              arrow::MemoryPool* pool = arrow::default_memory_pool())
    requires(!WithDefault);
  ValueColumn(const std::string& name, std::int32_t position, const DefaultValue& def,
              arrow::MemoryPool* pool = arrow::default_memory_pool())
    requires(WithDefault);

  bool setString(std::int32_t row, const std::string& value) override;
  bool setDouble(std::int32_t row, double value) override;
  bool setBool(std::int32_t row, bool value) override;
  bool setInt(std::int32_t row, std::int32_t value) override;
};

// The timestamp kinds: date-times as units of their unit since the epoch.
template <bool WithDefault>
struct TimestampColumn : BuilderColumn<TimestampKind, WithDefault> {
  TimestampColumn(const std::string& name, std::int32_t position, arrow::TimeUnit::type unit,
                  arrow::MemoryPool* pool = arrow::default_memory_pool())
    requires(!WithDefault);
  TimestampColumn(const std::string& name, std::int32_t position, arrow::TimeUnit::type unit,
                  const DefaultValue& def, arrow::MemoryPool* pool = arrow::default_memory_pool())
    requires(WithDefault);

  bool setDateTime(std::int32_t row, const std::tm& value) override;

  // Units of the column in one second.
  std::int64_t multiplier;
  std::shared_ptr<arrow::DataType> timestampType;
};

extern template struct BuilderColumn<DoubleKind, false>;
extern template struct BuilderColumn<DoubleKind, true>;
extern template struct BuilderColumn<IntKind, false>;
extern template struct BuilderColumn<IntKind, true>;
extern template struct BuilderColumn<BoolKind, false>;
extern template struct BuilderColumn<BoolKind, true>;
extern template struct BuilderColumn<StringKind, false>;
extern template struct BuilderColumn<StringKind, true>;
extern template struct BuilderColumn<TimestampKind, false>;
extern template struct BuilderColumn<TimestampKind, true>;
extern template struct BuilderColumn<Date64Kind, false>;
extern template struct ValueColumn<DoubleKind, false>;
extern template struct ValueColumn<DoubleKind, true>;
extern template struct ValueColumn<IntKind, false>;
extern template struct ValueColumn<IntKind, true>;
extern template struct ValueColumn<BoolKind, false>;
extern template struct ValueColumn<BoolKind, true>;
extern template struct ValueColumn<StringKind, false>;
extern template struct ValueColumn<StringKind, true>;
extern template struct TimestampColumn<false>;
extern template struct TimestampColumn<true>;

}  // namespace detail

// The kinds. Those without default are made from (name, position), those with default also from
// a DefaultValue whose value they copy at construction; the timestamp kinds take their unit.
// The optional last argument is the memory pool of the builder.
struct WritableColumnDouble final : detail::ValueColumn<detail::DoubleKind, false> {
  using ValueColumn::ValueColumn;
};
struct WritableColumnDoubleWD final : detail::ValueColumn<detail::DoubleKind, true> {
  using ValueColumn::ValueColumn;
};
struct WritableColumnInt final : detail::ValueColumn<detail::IntKind, false> {
  using ValueColumn::ValueColumn;
};
struct WritableColumnIntWD final : detail::ValueColumn<detail::IntKind, true> {
  using ValueColumn::ValueColumn;
};
struct WritableColumnBool final : detail::ValueColumn<detail::BoolKind, false> {
  using ValueColumn::ValueColumn;
};
struct WritableColumnBoolWD final : detail::ValueColumn<detail::BoolKind, true> {
  using ValueColumn::ValueColumn;
};
struct WritableColumnString final : detail::ValueColumn<detail::StringKind, false> {
  using ValueColumn::ValueColumn;
};
struct WritableColumnStringWD final : detail::ValueColumn<detail::StringKind, true> {
  using ValueColumn::ValueColumn;
};
struct WritableColumnTimestamp final : detail::TimestampColumn<false> {
  using TimestampColumn::TimestampColumn;
};
struct WritableColumnTimestampWD final : detail::TimestampColumn<true> {
  using TimestampColumn::TimestampColumn;
};

// Dates as milliseconds since the epoch, from date-times or from seconds.
struct WritableColumnDate64 final : detail::BuilderColumn<detail::Date64Kind, false> {
  WritableColumnDate64(const std::string& name, std::int32_t position,
                       arrow::MemoryPool* pool = arrow::default_memory_pool());

  bool setDateTime(std::int32_t row, const std::tm& value) override;
  // Seconds since the epoch, rounded to the nearest second (halves away from zero).
  bool setDouble(std::int32_t row, double value) override;
};

}  // namespace arrow4cxx
