/*
 * Maps each supported Arrow type to an adapter type code, a category and factories for its reader
 * and writers, all in one constant table, and implements ArrowTable on top of it. On the read
 * side, setSchema analyses the fields into entries_, setTable supplies the data, and
 * getReadableColumn looks an entry's code up again to build a reader over table_. On the write
 * side, addWritableColumn appends writers whose position is their order of addition. finish turns
 * their builders into nullable arrays of a new schema and table, while buildSchema makes only the
 * schema. entries_, writers_, table_ and schema_ are the state these calls share.
 */
#include "arrow4cxx/arrow_table.h"

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/table.h>
#include <arrow/type.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>

#include "arrow4cxx/exception.h"

namespace arrow4cxx {
namespace {

using ReaderFactory = std::shared_ptr<ReadableColumn> (*)(std::shared_ptr<arrow::Table>, const ColumnEntry&);
using WriterFactory = std::shared_ptr<WritableColumn> (*)(const std::string&, std::int32_t,
                                                          const DefaultValue&);

template <class Kind>
std::shared_ptr<ReadableColumn> makeReader(std::shared_ptr<arrow::Table> table, const ColumnEntry& entry) {
  return std::make_shared<Kind>(std::move(table), entry.index);
}

std::shared_ptr<ReadableColumn> makeTimestampReader(std::shared_ptr<arrow::Table> table,
                                                    const ColumnEntry& entry) {
  // The unit indexes timeUnitFactor, so a MICRO column (index 2) is read with divisor 1000000; a
  // unit outside the four, including a negative one that wraps to a large size_t, falls back to 1,
  // reading values as seconds.
  const auto unit = static_cast<std::size_t>(entry.timeUnit);
  const std::int64_t divisor = unit < timeUnitFactor.size() ? timeUnitFactor[unit] : 1;
  return std::make_shared<ReadableColumnTimestamp>(std::move(table), entry.index, divisor);
}

std::shared_ptr<ReadableColumn> makeDecimalReader(std::shared_ptr<arrow::Table> table,
                                                  const ColumnEntry& entry) {
  return std::make_shared<ReadableColumnDecimal128>(std::move(table), entry.index, entry.scale);
}

// A null column has nothing to read: the plain reader refuses every getter.
std::shared_ptr<ReadableColumn> makeNullReader(std::shared_ptr<arrow::Table>, const ColumnEntry&) {
  return std::make_shared<ReadableColumn>();
}

template <class Kind>
std::shared_ptr<WritableColumn> makeWriter(const std::string& name, std::int32_t position,
                                           const DefaultValue&) {
  // The default is ignored: this factory fills the no-default slot, which addWritableColumn picks
  // only for a negative size.
  return std::make_shared<Kind>(name, position);
}

template <class Kind>
std::shared_ptr<WritableColumn> makeWriterWithDefault(const std::string& name, std::int32_t position,
                                                      const DefaultValue& def) {
  return std::make_shared<Kind>(name, position, def);
}

// Timestamps are always written in milliseconds, whatever unit a column was read in.
std::shared_ptr<WritableColumn> makeTimestampWriter(const std::string& name, std::int32_t position,
                                                    const DefaultValue&) {
  return std::make_shared<WritableColumnTimestamp>(name, position, arrow::TimeUnit::MILLI);
}

std::shared_ptr<WritableColumn> makeTimestampWriterWithDefault(const std::string& name, std::int32_t position,
                                                               const DefaultValue& def) {
  return std::make_shared<WritableColumnTimestampWD>(name, position, arrow::TimeUnit::MILLI, def);
}

// Everything the adapter knows about one Arrow type: its code and category, the reader kind and
// the writer kinds without and with a default (null where there is none).
struct ColumnKind {
  arrow::Type::type arrowType;
  // The adapter code, which entries and ColumnInfo carry and kindOfCode searches by; each code
  // appears in one row only.
  std::int32_t code;
  std::int32_t category;
  ReaderFactory reader;
  WriterFactory writer;
  WriterFactory writerWithDefault;
};

namespace T = ColumnType;
namespace C = ColumnCategory;

// Read codes outnumber written types: the narrower and wider integers share the int32 writers,
// float shares the double writers and large strings the string writers. Rows with a null factory
// (Date32 and Date64 with a default, Decimal128 and Null for any writer) make addWritableColumn
// return empty.
constexpr std::array kColumnKinds = {
    ColumnKind{arrow::Type::DOUBLE, T::Double, C::Real, &makeReader<ReadableColumnDouble>,
               &makeWriter<WritableColumnDouble>, &makeWriterWithDefault<WritableColumnDoubleWD>},
    ColumnKind{arrow::Type::INT32, T::Int, C::Integer, &makeReader<ReadableColumnInt>,
               &makeWriter<WritableColumnInt>, &makeWriterWithDefault<WritableColumnIntWD>},
    ColumnKind{arrow::Type::BOOL, T::Bool, C::Boolean, &makeReader<ReadableColumnBool>,
               &makeWriter<WritableColumnBool>, &makeWriterWithDefault<WritableColumnBoolWD>},
    ColumnKind{arrow::Type::STRING, T::String, C::String, &makeReader<ReadableColumnString>,
               &makeWriter<WritableColumnString>, &makeWriterWithDefault<WritableColumnStringWD>},
    ColumnKind{arrow::Type::TIMESTAMP, T::Timestamp, C::DateTime, &makeTimestampReader, &makeTimestampWriter,
               &makeTimestampWriterWithDefault},
    ColumnKind{arrow::Type::LARGE_STRING, T::LargeString, C::String, &makeReader<ReadableColumnLargeString>,
               &makeWriter<WritableColumnString>, &makeWriterWithDefault<WritableColumnStringWD>},
    ColumnKind{arrow::Type::INT8, T::Int8, C::Integer, &makeReader<ReadableColumnInt8>,
               &makeWriter<WritableColumnInt>, &makeWriterWithDefault<WritableColumnIntWD>},
    ColumnKind{arrow::Type::INT16, T::Int16, C::Integer, &makeReader<ReadableColumnInt16>,
               &makeWriter<WritableColumnInt>, &makeWriterWithDefault<WritableColumnIntWD>},
    ColumnKind{arrow::Type::INT64, T::Int64, C::Integer, &makeReader<ReadableColumnInt64>,
               &makeWriter<WritableColumnInt>, &makeWriterWithDefault<WritableColumnIntWD>},
    ColumnKind{arrow::Type::UINT8, T::UInt8, C::Integer, &makeReader<ReadableColumnUInt8>,
               &makeWriter<WritableColumnInt>, &makeWriterWithDefault<WritableColumnIntWD>},
    ColumnKind{arrow::Type::UINT16, T::UInt16, C::Integer, &makeReader<ReadableColumnUInt16>,
               &makeWriter<WritableColumnInt>, &makeWriterWithDefault<WritableColumnIntWD>},
    ColumnKind{arrow::Type::UINT32, T::UInt32, C::Integer, &makeReader<ReadableColumnUInt32>,
               &makeWriter<WritableColumnInt>, &makeWriterWithDefault<WritableColumnIntWD>},
    ColumnKind{arrow::Type::UINT64, T::UInt64, C::Integer, &makeReader<ReadableColumnUInt64>,
               &makeWriter<WritableColumnInt>, &makeWriterWithDefault<WritableColumnIntWD>},
    ColumnKind{arrow::Type::FLOAT, T::Float, C::Real, &makeReader<ReadableColumnFloat>,
               &makeWriter<WritableColumnDouble>, &makeWriterWithDefault<WritableColumnDoubleWD>},
    ColumnKind{arrow::Type::DATE32, T::Date32, C::DateTime, &makeReader<ReadableColumnDate32>,
               &makeWriter<WritableColumnDate64>, nullptr},
    ColumnKind{arrow::Type::DATE64, T::Date64, C::DateTime, &makeReader<ReadableColumnDate64>,
               &makeWriter<WritableColumnDate64>, nullptr},
    // The category depends on the scale; see analyzeSchema.
    ColumnKind{arrow::Type::DECIMAL128, T::Decimal128, C::Integer, &makeDecimalReader, nullptr, nullptr},
    ColumnKind{arrow::Type::NA, T::Null, C::Real, &makeNullReader, nullptr, nullptr},
};

const ColumnKind* kindOfArrowType(arrow::Type::type id) {
  // A linear scan over the 18 rows; each Arrow type id appears in at most one row, so the first
  // match is the only one.
  const auto it = std::find_if(kColumnKinds.begin(), kColumnKinds.end(),
                               [id](const ColumnKind& kind) { return kind.arrowType == id; });
  return it == kColumnKinds.end() ? nullptr : &*it;
}

const ColumnKind* kindOfCode(std::int32_t code) {
  const auto it = std::find_if(kColumnKinds.begin(), kColumnKinds.end(),
                               [code](const ColumnKind& kind) { return kind.code == code; });
  return it == kColumnKinds.end() ? nullptr : &*it;
}

// The Arrow type that a writer's column is written as, by the writer's code; empty for a code
// that no writer has.
std::shared_ptr<arrow::DataType> writtenType(std::int32_t writerCode) {
  // Keyed by the writer's own typeCode; a writer whose code has no case here makes finish throw
  // and buildSchema use the null type.
  switch (writerCode) {
    case T::Double:
      return arrow::float64();
    case T::Int:
      return arrow::int32();
    case T::Bool:
      return arrow::boolean();
    case T::String:
      return arrow::utf8();
    case T::Timestamp:
      return arrow::timestamp(arrow::TimeUnit::MILLI);
    case T::Date64:
      return arrow::date64();
    default:
      return nullptr;
  }
}

[[noreturn]] void failColumn(const WritableColumn& writer) {
  // The Exception constructor copies the text into its own string, so the temporary built here may
  // end with the throw expression.
  throw Exception(("Cannot finish column " + writer.name).c_str());
}

}  // namespace

ArrowTable::~ArrowTable() {
  clear();
  schema_.reset();
}

std::vector<ColumnInfo> ArrowTable::getColumnInfo() const {
  std::vector<ColumnInfo> infos;
  infos.reserve(entries_.size());
  for (const ColumnEntry& entry : entries_) {
    infos.push_back(ColumnInfo{entry.index, entry.category, entry.typeCode, entry.name});
  }
  return infos;
}

std::int32_t ArrowTable::getNumRows() const {
  if (!table_) return 0;
  const std::int64_t rows = table_->num_rows();
  // Callers count rows in int32; a larger table reports none rather than a cut count.
  return rows > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(rows);
}

void ArrowTable::clear() {
  // Writers are dropped without finishing, so their collected rows are lost, and writers added
  // afterwards start again at position 0.
  table_.reset();
  writers_.clear();
  entries_.clear();
}

std::shared_ptr<ReadableColumn> ArrowTable::getReadableColumn(std::int32_t index) const {
  // Bounds checked here so that createReadableColumn can index entries_ directly; for example -1
  // or entries_.size() gives empty.
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  return createReadableColumn(index);
}

std::shared_ptr<WritableColumn> ArrowTable::addWritableColumn(const ColumnInfo& info,
                                                              const DefaultValue& def) {
  const ColumnKind* kind = kindOfCode(info.typeCode);
  if (kind == nullptr) return nullptr;
  // A default's size chooses the slot: -1 picks the plain writer, 0 or more the one with a
  // default; so a Date32 column with a default finds a null slot and gives empty.
  const WriterFactory factory = def.size < 0 ? kind->writer : kind->writerWithDefault;
  if (factory == nullptr) return nullptr;
  // The position is the count of writers before this one, so the first gets 0; an empty result
  // above returns before push_back, leaving positions unbroken.
  auto writer = factory(info.name, static_cast<std::int32_t>(writers_.size()), def);
  writers_.push_back(writer);
  return writer;
}

void ArrowTable::finish(std::int32_t numRows) {
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  fields.reserve(writers_.size());
  arrays.reserve(writers_.size());
  // Columns are finished in the order they were added, which is their field order in the schema;
  // the first that fails throws, after earlier builders have been finished but before table_ or
  // schema_ change.
  for (const auto& writer : writers_) {
    auto type = writtenType(writer->typeCode);
    // moveToRow brings the writer up to numRows before its builder is finished; a false result
    // throws.
    if (!type || !writer->moveToRow(numRows)) failColumn(*writer);
    std::shared_ptr<arrow::Array> array;
    // A writer that got a row at or beyond numRows comes out longer than the table.
    if (!writer->arrayBuilder().Finish(&array).ok() || array->length() != numRows) failColumn(*writer);
    fields.push_back(arrow::field(writer->name, std::move(type), true));
    arrays.push_back(std::move(array));
  }
  // The arrays are built and checked before this test, so with a table already stored they are
  // made and then dropped.
  if (table_) return;
  auto schema = arrow::schema(std::move(fields));
  // A row count of -1 lets Arrow take it from the arrays, all numRows long by the check above;
  // with no writers the table has no columns.
  table_ = arrow::Table::Make(schema, arrays, -1);
  schema_ = std::move(schema);
}

std::shared_ptr<void> ArrowTable::reserved1() { return nullptr; }

std::shared_ptr<void> ArrowTable::reserved2() { return nullptr; }

void ArrowTable::setTable(std::shared_ptr<arrow::Table> table) { table_ = std::move(table); }

void ArrowTable::setSchema(std::shared_ptr<arrow::Schema> schema) {
  schema_ = std::move(schema);
  // Analysed at once, so getColumnInfo and getReadableColumn see the new fields before any table
  // is set.
  analyzeSchema();
}

void ArrowTable::analyzeSchema() {
  entries_.clear();
  if (!schema_) return;
  const arrow::FieldVector& fields = schema_->fields();
  entries_.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const arrow::DataType& type = *fields[i]->type();
    ColumnEntry entry;
    entry.index = static_cast<std::int32_t>(i);
    entry.name = fields[i]->name();
    // Known types take the table's code and category; for example INT16 becomes code 102 in
    // category Integer.
    if (const ColumnKind* kind = kindOfArrowType(type.id())) {
      entry.typeCode = kind->code;
      entry.category = kind->category;
    } else {
      // An unsupported field keeps its Arrow id as code and takes category Unsupported.
      entry.typeCode = static_cast<std::int32_t>(type.id());
      entry.category = C::Unsupported;
    }
    if (type.id() == arrow::Type::TIMESTAMP) {
      // The unit is stored as its arrow::TimeUnit value, 0 to 3, which makeTimestampReader uses as
      // an index into timeUnitFactor.
      entry.timeUnit = static_cast<std::int32_t>(static_cast<const arrow::TimestampType&>(type).unit());
    } else if (type.id() == arrow::Type::DECIMAL128) {
      entry.scale = static_cast<const arrow::DecimalType&>(type).scale();
      // Overrides the table's Integer: scale 2 (hundredths) gives Real, scale 0 or -3 gives
      // Integer.
      entry.category = entry.scale <= 0 ? C::Integer : C::Real;
    }
    entries_.push_back(std::move(entry));
  }
}

std::shared_ptr<arrow::Table> ArrowTable::getTable() const { return table_; }

std::shared_ptr<arrow::Schema> ArrowTable::getSchema() const { return schema_; }

std::shared_ptr<ReadableColumn> ArrowTable::createReadableColumn(std::int32_t index) const {
  const ColumnEntry& entry = entries_[static_cast<std::size_t>(index)];
  const ColumnKind* kind = kindOfCode(entry.typeCode);
  if (kind == nullptr) return nullptr;
  // Each call builds a new reader sharing table_; if no table is set, the reader's cursor takes no
  // column.
  return kind->reader(table_, entry);
}

void ArrowTable::buildSchema() {
  // Types come from writtenType as in finish, and every field is nullable, so this schema matches
  // the one finish would store.
  arrow::FieldVector fields;
  fields.reserve(writers_.size());
  for (const auto& writer : writers_) {
    auto type = writtenType(writer->typeCode);
    // Every writer the table makes has a code above; a stray one still keeps its field's place.
    fields.push_back(arrow::field(writer->name, type ? std::move(type) : arrow::null(), true));
  }
  schema_ = arrow::schema(std::move(fields));
}

}  // namespace arrow4cxx
