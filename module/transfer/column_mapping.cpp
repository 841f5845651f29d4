/*
 * Builds the binding of table columns to engine identifiers for one transfer. createColumnOptions
 * pairs each source name with its identifier name and gives every record the call's options.
 * createColumnMapping asks the catalog for the shared index domain and binds each name through
 * bindColumn, which makes the handlers and picks the column and transfer type. It then checks
 * index records against the domain and splits record positions into index and value columns.
 * addWritableColumns later gives each record its writer, and every failure of the mapping throws
 * the module's error code.
 */
#include "module/transfer/column_mapping.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "arrow4cxx/arrow_table.h"
#include "arrow4cxx/column_types.h"
#include "module/core/engine_codes.h"
#include "module/core/velto_exception.h"
#include "module/transfer/text_conversions.h"

namespace rezezez_ado {
namespace {

namespace ColumnType = arrow4cxx::ColumnType;

// [[noreturn]] lets callers use fail as the last statement of a branch without a return after it.
[[noreturn]] void fail(std::string message) { throw ZivozIzException(kModuleErrorCode, std::move(message)); }

// Four codes count as element-valued: root sets, subsets, type-31 identifiers and indices; their
// data names elements of a set.
bool isElementValuedType(int type) noexcept {
  return type == kRootSetType || type == kSubsetType || type == kElementValuedType || type == kIndexType;
}

struct ColumnChoice {
  std::int32_t columnType;
  std::int32_t transferType;
};

// The column written for an identifier and how its data moves; none for a type no column carries
// (sets that are no calendar, and any type not listed).
std::optional<ColumnChoice> chooseColumn(const IOHandler& handler, bool calendar) noexcept {
  // Calendar wins over identifier type: a calendar identifier, or one whose range is a calendar,
  // always gets a Timestamp column.
  if (calendar) return ColumnChoice{ColumnType::Timestamp, TransferType::DateTime};
  switch (handler.identifierType()) {
    case kParameterType:
    case kVariableType:
    case kType51:
      // Binary storage is reported as integer, so a binary identifier gets an Int column too.
      return handler.storageType() == kStorageInteger
                 ? ColumnChoice{ColumnType::Int, TransferType::Integer}
                 : ColumnChoice{ColumnType::Double, TransferType::Double};
    // A type-31 identifier moves its elements as labels, so it shares the String column of string
    // identifiers and indices.
    case kElementValuedType:
    case kStringIdentifierType:
    case kIndexType:
      return ColumnChoice{ColumnType::String, TransferType::String};
    default:
      return std::nullopt;
  }
}

// A new transfer handler on `name` with the identifier's flags and the transfer's own bits.
std::shared_ptr<IOHandler> makeHandler(const std::wstring& name, int identifierFlags) {
  return std::make_shared<IOHandler>(name, kTransferStringCapacity, true,
                                     identifierFlags | kTransferHandlerFlags);
}

// Only the first record with a matching identifierName is used; later duplicates are ignored, and
// no match gives nullptr.
const ColumnOptions* firstOptionsFor(const std::vector<ColumnOptions>& options, const std::wstring& name) {
  const auto found = std::find_if(options.begin(), options.end(),
                                  [&](const ColumnOptions& record) { return record.identifierName == name; });
  // The pointer points into `options` and stays valid only while that vector is unchanged.
  return found == options.end() ? nullptr : &*found;
}

// The record for one name: handlers, classification, column and transfer type.
ColumnMapping bindColumn(TransferCatalog& catalog, const std::wstring& name,
                         const std::vector<ColumnOptions>& options) {
  ColumnMapping mapping;
  mapping.identifierName = name;
  const int flags = catalog.identifierFlags(name);
  mapping.handler = makeHandler(name, flags);
  IOHandler& handler = *mapping.handler;
  mapping.elementValued = isElementValuedType(handler.identifierType());
  // Only a type-31 identifier with a named range set gets a second handler; all others look
  // elements up through `handler`.
  if (handler.identifierType() == kElementValuedType) {
    const std::wstring rangeSet = handler.rangeSetName();
    // The range handler is made with the identifier's flags, not flags asked for the range set.
    if (!rangeSet.empty()) mapping.rangeHandler = makeHandler(rangeSet, flags);
  }
  mapping.calendar = handler.isCalendar() || handler.rangeIsCalendar();
  mapping.identifierType = handler.identifierType();

  const ColumnOptions* const record = firstOptionsFor(options, name);
  // The defaults apply only when no record names the identifier; createColumnMapping takes its
  // names from the records, so there a record is always found.
  mapping.extendMode = record ? record->extendMode : ExtendMode::Extend;
  mapping.columnName = record ? record->sourceName : name;

  if (const auto choice = chooseColumn(handler, mapping.calendar)) {
    mapping.columnType = choice->columnType;
    mapping.transferType = choice->transferType;
  } else if (record == nullptr || record->validate != 0) {
    fail("[createColumnMapping] Invalid identifier type " + std::to_string(mapping.identifierType) +
         " for identifier '" + wstring_to_utf8(name) + "'");
  }
  return mapping;
}

// Read-side transfer type of each adapter type code; the others (decimal128, null, any type the
// adapter does not read) have none.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 16> kTransferTypeByColumnType{{
    {ColumnType::Double, TransferType::Double},
    {ColumnType::Float, TransferType::Double},
    {ColumnType::Int, TransferType::Integer},
    {ColumnType::Int8, TransferType::Integer},
    {ColumnType::Int16, TransferType::Integer},
    {ColumnType::Int64, TransferType::Integer},
    {ColumnType::UInt8, TransferType::Integer},
    {ColumnType::UInt16, TransferType::Integer},
    {ColumnType::UInt32, TransferType::Integer},
    {ColumnType::UInt64, TransferType::Integer},
    {ColumnType::Bool, TransferType::Boolean},
    {ColumnType::String, TransferType::String},
    {ColumnType::LargeString, TransferType::String},
    {ColumnType::Timestamp, TransferType::DateTime},
    {ColumnType::Date32, TransferType::DateTime},
    {ColumnType::Date64, TransferType::DateTime},
}};

}  // namespace

std::vector<ColumnOptions> createColumnOptions(const std::vector<std::wstring>& sourceNames,
                                               const std::vector<std::wstring>& identifierNames,
                                               const TransferOptions& options) {
  // For example, 3 source names against 2 identifier names throw std::invalid_argument, not the
  // module's own exception.
  if (sourceNames.size() != identifierNames.size()) {
    throw std::invalid_argument("[createColumnOptions] " + std::to_string(sourceNames.size()) +
                                " names but " + std::to_string(identifierNames.size()) + " identifier names");
  }
  std::vector<ColumnOptions> records;
  records.reserve(sourceNames.size());
  for (std::size_t i = 0; i < sourceNames.size(); ++i) {
    records.push_back(ColumnOptions{identifierNames[i], sourceNames[i], options.extendMode, options.validate,
                                    options.update, options.writeDefaults});
  }
  return records;
}

MappedColumns createColumnMapping(TransferCatalog& catalog, const std::vector<ColumnOptions>& options) {
  std::vector<std::wstring> names;
  names.reserve(options.size());
  for (const ColumnOptions& record : options) names.push_back(record.identifierName);

  MappedColumns result;
  // The catalog throws when the identifiers do not share one index domain.
  result.indexNames = catalog.getSharedIndexDomain(names);
  for (const std::wstring& index : result.indexNames) {
    // Every domain index must itself be among the names, so that a column can carry it.
    if (std::find(names.begin(), names.end(), index) == names.end()) {
      fail("[createColumnMapping] Domain index " + wstring_to_utf8(index) + " not present in table");
    }
  }

  // Records built so far are released with `result` when a later name fails.
  result.columns.reserve(names.size());
  // One record per name in options order; a name given twice gets two records.
  for (const std::wstring& name : names) result.columns.push_back(bindColumn(catalog, name, options));

  const auto isIndexColumn = [](const ColumnMapping& column) { return column.identifierType == kIndexType; };
  // An index given as a column must belong to the shared domain; otherwise it has no place in a
  // row's tuple.
  for (const ColumnMapping& column : result.columns) {
    if (isIndexColumn(column) && std::find(result.indexNames.begin(), result.indexNames.end(),
                                           column.identifierName) == result.indexNames.end()) {
      fail("[createColumnMapping] Index " + wstring_to_utf8(column.identifierName) +
           " is not in the index domain of the identifiers");
    }
  }

  for (const std::wstring& index : result.indexNames) {
    const auto found = std::find_if(
        result.columns.begin(), result.columns.end(),
        [&](const ColumnMapping& column) { return isIndexColumn(column) && column.identifierName == index; });
    // A domain naming a set directly has no index column to carry it.
    if (found == result.columns.end()) {
      fail("[createColumnMapping] Domain index " + wstring_to_utf8(index) + " not present in table");
    }
    // indexColumns[k] is the position of the first index record named indexNames[k]; names {i, j,
    // x} with domain {i, j} give indexColumns {0, 1} and valueColumns {2}.
    result.indexColumns.push_back(static_cast<int>(found - result.columns.begin()));
  }
  for (std::size_t position = 0; position < result.columns.size(); ++position) {
    // Every record that is not an index becomes a value column, sets and records without a
    // transfer type included.
    if (!isIndexColumn(result.columns[position])) result.valueColumns.push_back(static_cast<int>(position));
  }
  return result;
}

std::vector<std::wstring> namesWithIndexDomain(TransferCatalog& catalog,
                                               const std::vector<std::wstring>& names) {
  // For example, names {j, x} with domain {i, j} give {i, j, x}: only i is missing, so only i goes
  // in front.
  const std::vector<std::wstring> domain = catalog.getSharedIndexDomain(names);
  std::vector<std::wstring> all;
  for (const std::wstring& index : domain) {
    if (std::find(names.begin(), names.end(), index) == names.end()) all.push_back(index);
  }
  all.insert(all.end(), names.begin(), names.end());
  return all;
}

void addWritableColumns(arrow4cxx::IArrowTable& table, MappedColumns& mapped) {
  for (std::size_t n = 0; n < mapped.columns.size(); ++n) {
    ColumnMapping& column = mapped.columns[n];
    // The writer's position is the record's position, so table columns follow record order.
    const arrow4cxx::ColumnInfo info{static_cast<std::int32_t>(n), column.identifierType, column.columnType,
                                     wstring_to_utf8(column.columnName)};
    arrow4cxx::DefaultValue noDefault;
    noDefault.size = -1;
    noDefault.kind = 2;
    column.writeColumn = table.addWritableColumn(info, noDefault);
  }
}

// A linear scan of the 16 entries; a code not listed gives TransferType::None.
std::int32_t transferTypeFromColumnType(std::int32_t columnType) noexcept {
  for (const auto& [code, transferType] : kTransferTypeByColumnType) {
    if (code == columnType) return transferType;
  }
  return TransferType::None;
}

std::string firstLine(const std::wstring& message) {
  const std::wstring_view text(message);
  // With no newline, find returns npos and substr takes the whole text; "a\nb" gives "a".
  return wstring_to_utf8(text.substr(0, text.find(L'\n')));
}

}  // namespace rezezez_ado
