// Typed writers that fill one column of a new Arrow table row by row. Rows a caller skips become
// nulls, or the column's default in the kinds whose names end in WD. Nothing here throws: every
// setter reports by its result and keeps the reason in errorText.
#pragma once

#include <arrow/array/builder_base.h>
#include <arrow/array/builder_binary.h>
#include <arrow/array/builder_primitive.h>
#include <arrow/memory_pool.h>
#include <arrow/type_fwd.h>

#include <climits>
#include <cstdint>
#include <cstring>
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

// The string builder of the string kinds, with a bulk append of many values at once.
class StringRowsBuilder : public arrow::StringBuilder {
 public:
  using arrow::StringBuilder::StringBuilder;

  // Appends `n` values of `bytes` bytes in all, for which room must be reserved: what n calls of
  // UnsafeAppend would write, with offsets and bytes written through local pointers and the
  // validity set once.
  void UnsafeAppendValues(const std::string_view* values, std::int64_t n, std::int64_t bytes) noexcept {
    std::int32_t* offsets = offsets_builder_.mutable_data() + offsets_builder_.length();
    std::uint8_t* data = value_data_builder_.mutable_data();
    auto end = static_cast<std::int32_t>(value_data_builder_.length());
    for (std::int64_t i = 0; i < n; ++i) {
      offsets[i] = end;
      copyBytes(data + end, values[i]);
      end += static_cast<std::int32_t>(values[i].size());
    }
    offsets_builder_.UnsafeAdvance(n);
    value_data_builder_.UnsafeAdvance(bytes);
    UnsafeSetNotNull(n);
  }

 private:
  // Short texts (labels mostly) in two fixed-size moves that may overlap, instead of a call.
  static void copyBytes(std::uint8_t* target, std::string_view text) noexcept {
    const std::size_t size = text.size();
    const char* source = text.data();
    if (size >= 8 && size <= 16) {
      std::memcpy(target, source, 8);
      std::memcpy(target + size - 8, source + size - 8, 8);
    } else if (size >= 4 && size < 8) {
      std::memcpy(target, source, 4);
      std::memcpy(target + size - 4, source + size - 4, 4);
    } else if (size > 16) {
      std::memcpy(target, source, size);
    } else {
      for (std::size_t i = 0; i < size; ++i) target[i] = static_cast<std::uint8_t>(source[i]);
    }
  }
};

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
  using Builder = StringRowsBuilder;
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

  // Appends `value` at once when `row` is the next row and the builder has room reserved for it,
  // without building a status; false, with nothing changed, when the checked append is needed.
  bool appendNextRow(std::int32_t row, typename Kind::Value value) noexcept {
    if (row != lastRow + 1 || !hasRoomFor(value)) return false;
    builder->UnsafeAppend(value);
    lastRow = row;
    return true;
  }

  // Whether `n` values (of `bytes` bytes in all, for the string kinds) can go as rows row .. row +
  // n - 1 the way appendNextRow takes one: the next rows, with room reserved for all of them.
  bool takesNextRows(std::int32_t row, std::int32_t n, std::int64_t bytes) const noexcept {
    if (n <= 0 || row != lastRow + 1 || static_cast<std::int64_t>(row) + n - 1 > INT32_MAX) return false;
    if (builder->arrow::ArrayBuilder::length() + n > builder->capacity()) return false;
    if constexpr (std::is_same_v<Builder, StringRowsBuilder>) {
      const std::int64_t used = builder->value_data_length();
      return bytes >= 0 && bytes <= builder->value_data_capacity() - used &&
             bytes <= Builder::memory_limit() - used;
    } else {
      return true;
    }
  }
  // What n calls of appendNextRow would write, at once; only after takesNextRows(row, n, bytes)
  // gave true, with `bytes` the values' size in all.
  void appendTakenRows(std::int32_t row, const typename Kind::Value* values, std::int32_t n,
                       std::int64_t bytes) noexcept {
    if constexpr (std::is_same_v<Builder, StringRowsBuilder>) {
      builder->UnsafeAppendValues(values, n, bytes);
    } else if constexpr (std::is_same_v<Builder, arrow::BooleanBuilder>) {
      for (std::int32_t i = 0; i < n; ++i) builder->UnsafeAppend(values[i]);
    } else {
      // With the room there, the bulk append allocates nothing and cannot fail.
      static_cast<void>(builder->AppendValues(values, n));
    }
    lastRow = row + n - 1;
  }

  std::shared_ptr<Builder> builder;
  // The value of skipped rows in the kinds with default.
  [[no_unique_address]] std::conditional_t<WithDefault, typename Kind::Stored, NoDefault> defaultValue{};
  // Set when the default could not be taken; filling skipped rows then fails with this text.
  const char* defaultRefusal = nullptr;

 protected:
  // moveToRow(row), then the value; on a failed append the row stays unwritten.
  bool appendAt(std::int32_t row, typename Kind::Value value) {
    return appendNextRow(row, value) || appendChecked(row, value);
  }
  bool appendChecked(std::int32_t row, typename Kind::Value value);
  // Stores `text` and gives false, appending nothing.
  bool refuse(std::string_view text);

 private:
  // The checks the builder's own append makes before it writes.
  bool hasRoomFor(typename Kind::Value value) const noexcept {
    // The qualified call reads the builder's row count without a virtual call.
    if (builder->arrow::ArrayBuilder::length() >= builder->capacity()) return false;
    if constexpr (std::is_same_v<Builder, StringRowsBuilder>) {
      const auto size = static_cast<std::int64_t>(value.size());
      const std::int64_t used = builder->value_data_length();
      return size <= builder->value_data_capacity() - used && size <= Builder::memory_limit() - used;
    } else {
      return true;
    }
  }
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

  // Each kind takes the one setter whose value type it stores; the others refuse as in the base.
  // Defined here, so that a caller holding the final kind appends without a call.
  bool setString(std::int32_t row, const std::string& value) override {
    if constexpr (std::is_same_v<typename Kind::Value, std::string_view>)
      return this->appendAt(row, std::string_view(value));
    else
      return WritableColumn::setString(row, value);
  }
  bool setDouble(std::int32_t row, double value) override {
    if constexpr (std::is_same_v<typename Kind::Value, double>)
      return this->appendAt(row, value);
    else
      return WritableColumn::setDouble(row, value);
  }
  bool setBool(std::int32_t row, bool value) override {
    if constexpr (std::is_same_v<typename Kind::Value, bool>)
      return this->appendAt(row, value);
    else
      return WritableColumn::setBool(row, value);
  }
  bool setInt(std::int32_t row, std::int32_t value) override {
    if constexpr (std::is_same_v<typename Kind::Value, std::int32_t>)
      return this->appendAt(row, value);
    else
      return WritableColumn::setInt(row, value);
  }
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
