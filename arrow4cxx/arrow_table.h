// The adapter's table object. Reading: describe an existing arrow::Table's fields and hand out
// typed readers. Building: collect typed writers and finish them into a new table with its schema.
// One object serves one of the two uses.
#pragma once

#include <arrow/type_fwd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrow4cxx/column_types.h"
#include "arrow4cxx/readable_column.h"
#include "arrow4cxx/writable_column.h"

namespace arrow4cxx {

// One analysed schema field. Scale (decimal128) and timeUnit (timestamp, an arrow::TimeUnit)
// reach only the readers.
struct ColumnEntry {
  std::int32_t index = 0;
  std::int32_t category = 0;
  std::int32_t typeCode = 0;
  std::int32_t scale = 0;
  std::int32_t timeUnit = 0;
  std::string name;
};

// The operations callers reach through a table object, in a fixed slot order.
class IArrowTable {
 public:
  virtual ~IArrowTable() = default;
  virtual std::vector<ColumnInfo> getColumnInfo() const = 0;
  virtual std::int32_t getNumRows() const = 0;
  virtual void clear() = 0;
  virtual std::shared_ptr<ReadableColumn> getReadableColumn(std::int32_t index) const = 0;
  virtual std::shared_ptr<WritableColumn> addWritableColumn(const ColumnInfo& info,
                                                            const DefaultValue& def) = 0;
  // Throws arrow4cxx::Exception; nothing else throws.
  virtual void finish(std::int32_t numRows) = 0;
  virtual std::shared_ptr<void> reserved1() = 0;
  virtual std::shared_ptr<void> reserved2() = 0;
};

class ArrowTable : public IArrowTable {
 public:
  ArrowTable() = default;
  ArrowTable(const ArrowTable&) = delete;
  ArrowTable& operator=(const ArrowTable&) = delete;
  ~ArrowTable() override;

  // A copy of each analysed field's description; empty until a schema is set.
  std::vector<ColumnInfo> getColumnInfo() const override;
  // The stored table's rows; 0 without a table or above 2147483647 rows.
  std::int32_t getNumRows() const override;
  // Drops the table, the writers and the entries; the schema stays.
  void clear() override;
  // A new reader with its own position for every call; empty for an index outside the entries.
  std::shared_ptr<ReadableColumn> getReadableColumn(std::int32_t index) const override;
  // The writer for info.typeCode named info.name: a kind without default when def.size is
  // negative. Empty, and nothing kept, for a code that has no such writer.
  std::shared_ptr<WritableColumn> addWritableColumn(const ColumnInfo& info, const DefaultValue& def) override;
  // Pads every writer to numRows and finishes it into a nullable field; stores the schema and the
  // table unless a table is stored already. Throws Exception("Cannot finish column <name>"),
  // storing nothing, when a column cannot be padded or finished or does not come out numRows long.
  void finish(std::int32_t numRows) override;
  std::shared_ptr<void> reserved1() override;
  std::shared_ptr<void> reserved2() override;

  // Replaces the table; schema and entries stay.
  void setTable(std::shared_ptr<arrow::Table> table);
  // Replaces the schema and analyses it.
  void setSchema(std::shared_ptr<arrow::Schema> schema);
  // Rebuilds the entries from the stored schema (none without one).
  void analyzeSchema();
  std::shared_ptr<arrow::Table> getTable() const;
  std::shared_ptr<arrow::Schema> getSchema() const;
  // The reader kind for entry `index`, which the caller has checked; empty for a code without one.
  std::shared_ptr<ReadableColumn> createReadableColumn(std::int32_t index) const;
  // Stores a schema of the writers' fields without touching their builders.
  void buildSchema();

 private:
  std::shared_ptr<arrow::Table> table_;
  std::shared_ptr<arrow::Schema> schema_;
  std::vector<std::shared_ptr<WritableColumn>> writers_;
  std::vector<ColumnEntry> entries_;
};

}  // namespace arrow4cxx
