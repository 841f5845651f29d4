// The binding of table columns to engine identifiers for one transfer: the options of each name,
// the identifier, handlers, column type and transfer type of each column, and the reading and
// writing of one cell. Shared by every transfer between identifiers and tables or dictionaries.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arrow4cxx/readable_column.h"
#include "arrow4cxx/writable_column.h"
#include "module/transfer/label_cache.h"
#include "module/transfer/transfer_block.h"
#include "module/transfer/value_cell.h"
#include "module/transfer/velto_io_handler.h"

namespace arrow4cxx {
class IArrowTable;
}

namespace rezezez_ado {

using IOHandler = VeltoIOHandler<kBlockRows, kBlockTextUnits / kBlockRows>;

// The kind in which one column's data moves; messages call it "transfer-type".
namespace TransferType {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t String = 1;   // labels and string values, UTF-8 in the table
inline constexpr std::int32_t Integer = 2;  // as an element: the label in decimal
inline constexpr std::int32_t Boolean = 3;
inline constexpr std::int32_t Double = 4;
inline constexpr std::int32_t DateTime = 5;  // as an element: a calendar element
}  // namespace TransferType

// What happens to a label that its set lacks.
namespace ExtendMode {
inline constexpr std::int32_t Extend = 0;  // added to the set
inline constexpr std::int32_t Filter = 1;  // the row is passed over
inline constexpr std::int32_t Error = 2;   // an error
}  // namespace ExtendMode

// Identifier types the transfers tell apart.
inline constexpr int kRootSetType = 1;
inline constexpr int kSubsetType = 2;
inline constexpr int kParameterType = 30;
inline constexpr int kStringIdentifierType = 32;
inline constexpr int kVariableType = 40;
inline constexpr int kType51 = 51;
// kElementValuedType (31) and kIndexType (60) are in module/core/engine_codes.h.

// The handler flags every transfer adds to the identifier's own.
inline constexpr int kTransferHandlerFlags = 0x48;
// Text capacity of every transfer handler.
inline constexpr int kTransferStringCapacity = 1024;

// The option dictionary of one call, read once by the caller.
struct TransferOptions {
  std::int32_t extendMode = ExtendMode::Extend;
  std::int32_t validate = 1;  // 0 when "validationType" is "skip"
  bool update = false;
  bool writeDefaults = false;
};

// The options of one name.
struct ColumnOptions {
  std::wstring identifierName;  // after the caller's mapping
  std::wstring sourceName;      // as given
  std::int32_t extendMode = ExtendMode::Extend;
  std::int32_t validate = 1;
  bool update = false;
  bool writeDefaults = false;
};

// What a transfer asks of the API object. It answers through its identifier map and its engine
// error check; the handles it makes for the question are its own.
class TransferCatalog {
 public:
  virtual ~TransferCatalog() = default;
  // The identifier's flags, its data handle made when needed. An unknown name throws.
  virtual int identifierFlags(const std::wstring& name) = 0;
  // The index-domain names the identifiers share, in domain order; sets and indices are passed
  // over. Throws ZivozIzException 100 "[getSharedIndexDomain] Identifier <name> has different index
  // domain than the first identifier".
  virtual std::vector<std::wstring> getSharedIndexDomain(const std::vector<std::wstring>& names) = 0;
};

// One identifier bound to one table column for one transfer. Copies share the handlers and columns.
struct ColumnMapping {
  std::wstring identifierName;
  int identifierType = 0;
  std::shared_ptr<IOHandler> handler;
  // On the range set of a type-31 identifier whose range set has a name; elements go through it.
  std::shared_ptr<IOHandler> rangeHandler;
  std::wstring columnName;
  std::int32_t columnType = 0;  // arrow4cxx::ColumnType of the column written; 0 none
  std::shared_ptr<arrow4cxx::ReadableColumn> readColumn;
  std::shared_ptr<arrow4cxx::WritableColumn> writeColumn;
  bool hasRow = false;  // engine to table: the handler holds a value not yet written
  bool elementValued = false;
  bool calendar = false;
  std::int32_t transferType = TransferType::None;
  std::int32_t extendMode = ExtendMode::Extend;
  LabelCache labelCache;
  std::unordered_map<std::int64_t, int> integerCache;
  // Set on the first element read.
  bool lookupPrepared = false;
  IOHandler* elementHandler = nullptr;  // rangeHandler when present, else handler
  bool lookupOnly = false;
  bool failOnMissing = false;
  std::string missingText;

  // Table to engine. The element of the row's cell in the column's set, looked up or added as the
  // extend mode says; 0 when the row has no usable element: a null cell, or a label that is blank
  // once cleaned, in every extend mode. Missing elements that are an error, integers and dates
  // the reader refuses, and other transfer types throw ZivozIzException 100.
  int getElementFromRow(std::int32_t row);
  // The row's cell into `cell` by the transfer type; true when a value is to be assigned. A text
  // longer than the cell's buffer grows it first. Throws for transfer type 0 when strict.
  bool getValueFromRow(std::int32_t row, ValueCell& cell, bool strict);
  // The set (or calendar) elements are looked up in, for messages.
  std::wstring getElementSetName();
  // getElementFromRow of a string column for a row whose cell the caller has read already: `label`
  // (empty for a null or empty cell) hashed with LabelCache::hashOf. Lets a caller read and hash
  // many rows ahead, so that their cache slots are fetched while earlier rows are written.
  int elementOfLabel(std::string_view label, std::uint64_t hash);

  // Engine to table. Writes `element` of the column's set at `row`: its date, its label, or its
  // label as an integer; the setter's result.
  bool appendElementToRow(std::int32_t row, int element);
  // Writes the handler's current value at `row` by the transfer type.
  void appendValueToRow(std::int32_t row);

  // Quick forms of the two operations above for the common rows: a label already met into a plain
  // string writer, a number of the handler's own storage into a plain double or int writer, each
  // with room reserved. True once written; false, with nothing changed, when the full operation
  // must run (which then does exactly what it always does).
  bool appendKnownLabel(std::int32_t row, int element) noexcept {
    const auto slot = static_cast<std::size_t>(element);
    if (stringWriter == nullptr || typedWriter != writeColumn.get() || slot >= labelByElement.size() ||
        labelByElement[slot].data() == nullptr) {
      return false;
    }
    return stringWriter->appendNextRow(row, labelByElement[slot]);
  }
  bool appendKnownValue(std::int32_t row) noexcept {
    if (typedWriter != writeColumn.get()) return false;
    const ValueCell& cell = handler->current();
    if (doubleWriter != nullptr && transferType == TransferType::Double &&
        cell.storageType == kStorageDouble) {
      return doubleWriter->appendNextRow(row, cell.value.real);
    }
    if (intWriter != nullptr && transferType == TransferType::Integer && !elementValued &&
        (cell.storageType == kStorageInteger || cell.storageType == kStorageBinary) &&
        cell.value.integer >= INT32_MIN && cell.value.integer <= INT32_MAX) {
      return intWriter->appendNextRow(row, static_cast<std::int32_t>(cell.value.integer));
    }
    return false;
  }

  // Engine to table, filled as rows are written: the label of each element number met (no data
  // until met), so that a row's label is neither hashed nor asked for again; the handler owns the
  // texts.
  std::vector<std::string_view> labelByElement;
  std::size_t labelsTabled = 0;
  // writeColumn as its plain kind when it is one (null otherwise), found once per writer, so that
  // a row is written without a virtual call.
  const arrow4cxx::WritableColumn* typedWriter = nullptr;
  arrow4cxx::WritableColumnString* stringWriter = nullptr;
  arrow4cxx::WritableColumnDouble* doubleWriter = nullptr;
  arrow4cxx::WritableColumnInt* intWriter = nullptr;

 private:
  const std::string& elementLabel(IOHandler& owner, int element);
  void findTypedWriter();
  bool writeString(std::int32_t row, const std::string& value);
  bool writeDouble(std::int32_t row, double value);
  bool writeInt(std::int32_t row, std::int32_t value);
};

// The records of one transfer, with the shared index domain and the split into index and value
// columns (positions in `columns`).
struct MappedColumns {
  std::vector<std::wstring> indexNames;
  std::vector<ColumnMapping> columns;
  std::vector<int> indexColumns;  // per position of indexNames
  std::vector<int> valueColumns;  // every record that is not an index, in record order
};

// One record per name, in order: identifierName from `identifierNames` (the caller's mapping
// applied), sourceName from `sourceNames`, the rest from `options`.
std::vector<ColumnOptions> createColumnOptions(const std::vector<std::wstring>& sourceNames,
                                               const std::vector<std::wstring>& identifierNames,
                                               const TransferOptions& options);

// One record per options record, with its handlers, column type and transfer type; checks the
// shared index domain against the names. Throws ZivozIzException 100 with the name at fault.
MappedColumns createColumnMapping(TransferCatalog& catalog, const std::vector<ColumnOptions>& options);

// The names with the index names of their shared domain that they lack in front, in domain order;
// the given names keep their order. Every table read from the engine is laid out so.
std::vector<std::wstring> namesWithIndexDomain(TransferCatalog& catalog,
                                               const std::vector<std::wstring>& names);

// One writable column per record, in record order, named by its columnName, of its columnType and
// without a default; a record whose type no writer takes gets none (writeColumn null).
void addWritableColumns(arrow4cxx::IArrowTable& table, MappedColumns& mapped);

// The read-side transfer type of a table column's arrow4cxx::ColumnType code.
std::int32_t transferTypeFromColumnType(std::int32_t columnType) noexcept;

// The first line of an engine message: the text before its first "\n", in UTF-8.
std::string firstLine(const std::wstring& message);

}  // namespace rezezez_ado
