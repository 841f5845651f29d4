// One table cell at a time: reading a row's cell as an element or a value for the engine, and
// writing an element or the handler's current value into a row of the table being built.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "arrow4cxx/utf_units.h"
#include "module/core/engine_codes.h"
#include "module/core/velto_exception.h"
#include "module/transfer/column_mapping.h"
#include "module/transfer/text_conversions.h"
#include "module/transfer/utf8_text.h"

namespace rezezez_ado {
namespace {

constexpr std::string_view kReadOnlyMiddle = "cannot be added to read-only ";
constexpr std::string_view kNotFoundMiddle = "not found in ";

[[noreturn]] void fail(std::string message) { throw ZivozIzException(kModuleErrorCode, std::move(message)); }

// Room for any int64 in decimal, sign included.
struct DecimalText {
  char digits[24];
  std::size_t size = 0;
  explicit DecimalText(std::int64_t n) noexcept {
    size = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
  }
  std::string_view view() const noexcept { return {digits, size}; }
};

std::string decimal(std::int64_t n) { return std::string(DecimalText(n).view()); }

// The element a value cell holds: its integer, or its double rounded to the nearest integer.
int elementOfCell(ValueCell& cell) {
  if (cell.storageType == kStorageDouble) {
    const double x = cell.value.real;
    return std::isfinite(x) ? static_cast<int>(std::llround(x)) : 0;
  }
  return static_cast<int>(cell.asInt());
}

}  // namespace

// --- Table to engine.

namespace {

// What the column's element reads keep for every row, set on the first.
void prepareLookup(ColumnMapping& column) {
  column.elementHandler = column.rangeHandler ? column.rangeHandler.get() : column.handler.get();
  const bool readOnly = column.elementHandler->isReadOnly();
  column.missingText = readOnly ? kReadOnlyMiddle : kNotFoundMiddle;
  column.lookupOnly = column.extendMode != ExtendMode::Extend;
  column.failOnMissing =
      column.extendMode == ExtendMode::Error || (column.extendMode == ExtendMode::Extend && readOnly);
  column.lookupPrepared = true;
}

}  // namespace

int ColumnMapping::elementOfLabel(std::string_view label, std::uint64_t hash) {
  if (!lookupPrepared) prepareLookup(*this);
  if (label.empty()) return 0;
  if (const int* cached = labelCache.find(label, hash)) return *cached;
  // The handler's own cache hashes labels the same way: the hash serves both.
  const int element = elementHandler->elementFromUtf8Name(label, hash, lookupOnly);
  // A label that cleaning leaves blank is an empty label, passed over in every mode; asked only here,
  // so that the rows that find their element pay nothing for it.
  if (element == 0 && failOnMissing && !is_blank_element_name(utf8_to_wstring(label))) {
    fail("Element '" + std::string(label) + "' " + missingText + "set " +
         wstring_to_utf8(getElementSetName()));
  }
  labelCache.insert(label, hash, element);
  return element;
}

int ColumnMapping::getElementFromRow(std::int32_t row) {
  if (!lookupPrepared) prepareLookup(*this);
  switch (transferType) {
    case TransferType::String: {
      const char* data = nullptr;
      const std::int32_t length = readColumn->getString(row, data);
      if (length <= 0) return 0;
      const std::string_view label(data, static_cast<std::size_t>(length));
      return elementOfLabel(label, LabelCache::hashOf(label));
    }
    case TransferType::Integer: {
      std::int64_t value = 0;
      readColumn->errorText.clear();  // the message shows this read's reason only
      if (!readColumn->getInt(row, value)) {
        // A null cell has no element, as a null label has none; any other refusal is an error.
        if (readColumn->isNull(row)) return 0;
        fail("[getElementFromRow] Error reading integer element from row " + decimal(row) + ": " +
             readColumn->getErrorText());
      }
      if (const auto cached = integerCache.find(value); cached != integerCache.end()) return cached->second;
      const DecimalText label(value);
      const int element = elementHandler->elementFromUtf8Name(label.view(), lookupOnly);
      if (element == 0 && failOnMissing) {
        fail("Integer '" + std::string(label.view()) + "' " + missingText + "set " +
             wstring_to_utf8(getElementSetName()));
      }
      integerCache.emplace(value, element);
      return element;
    }
    case TransferType::DateTime: {
      double seconds = 0;
      const std::tm* date = nullptr;
      readColumn->errorText.clear();
      if (!readColumn->getDateTime(row, seconds, date) || date == nullptr) {
        if (readColumn->isNull(row)) return 0;
        fail("[getElementFromRow] Error reading datetime element from row " + decimal(row) + ": " +
             readColumn->getErrorText());
      }
      int element = 0;
      if (elementHandler->dateToElement(date->tm_year, date->tm_mon, date->tm_mday, date->tm_hour,
                                        date->tm_min, date->tm_sec, element) == 0) {
        element = 0;
      }
      if (element == 0 && failOnMissing) {
        fail("Date '" +
             date_time_text(date->tm_year, date->tm_mon, date->tm_mday, date->tm_hour, date->tm_min,
                            date->tm_sec) +
             "' " + missingText + "calendar " + wstring_to_utf8(getElementSetName()));
      }
      return element;
    }
    default:
      fail("[getElementFromRow] Unexpected transfer-type " + decimal(transferType) +
           " while reading element from row " + decimal(row));
  }
}

bool ColumnMapping::getValueFromRow(std::int32_t row, ValueCell& cell, bool strict) {
  const bool elementColumn = transferType == TransferType::String || transferType == TransferType::Integer ||
                             transferType == TransferType::DateTime;
  if (elementValued && elementColumn) {
    const int element = getElementFromRow(row);
    if (cell.storageType == kStorageDouble) {
      cell.value.real = element;
    } else {
      cell.storageType = kStorageInteger;
      cell.value.integer = element;
    }
    return element != 0;
  }
  switch (transferType) {
    case TransferType::String: {
      const char* data = nullptr;
      const std::int32_t length = readColumn->getString(row, data);
      if (length <= 0) return false;
      // A text of invalid bytes only arrives empty once they are dropped: it is an empty cell.
      if (holds_no_character({data, static_cast<std::size_t>(length)})) return false;
      const std::string text(data, static_cast<std::size_t>(length));
      // The cell cuts what its buffer cannot hold; a long text gets room first. Wide units never
      // outnumber bytes, so short texts skip the count.
      if (cell.storageType == kStorageString && text.size() >= static_cast<std::size_t>(cell.textCapacity)) {
        const std::size_t units = arrow4cxx::utf8UnitsAtMost<wchar_t>(text) + 1;
        if (units > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
          fail("[getValueFromRow] Text on row " + decimal(row) + " is too long for identifier '" +
               wstring_to_utf8(identifierName) + "'");
        }
        cell.reserveTextUnits(static_cast<int>(units));
      }
      cell.setFromUtf8(text);
      return true;
    }
    case TransferType::Integer: {
      std::int64_t value = 0;
      const bool read = readColumn->getInt(row, value);
      // Storage that matches takes the value as it is.
      if (cell.storageType == kStorageInteger) {
        cell.value.integer = value;
      } else {
        cell.setFromInt(value);
      }
      return read;
    }
    case TransferType::Boolean: {
      bool value = false;
      const bool read = readColumn->getBool(row, value);
      cell.setFromInt(value ? 1 : 0);
      return read;
    }
    case TransferType::Double: {
      double value = 0;
      const bool read = readColumn->getDouble(row, value);
      if (cell.storageType == kStorageDouble) {
        cell.value.real = value;
      } else {
        cell.setFromDouble(value);
      }
      return read;
    }
    case TransferType::DateTime: {
      double seconds = 0;
      const std::tm* date = nullptr;
      const bool read = readColumn->getDateTime(row, seconds, date);
      if (read) cell.setFromDouble(seconds);
      return read;
    }
    default:
      if (strict) {
        fail("[getValueFromRow] Unexpected transfer-type " + decimal(transferType) +
             " while reading value from row " + decimal(row));
      }
      return false;
  }
}

std::wstring ColumnMapping::getElementSetName() {
  IOHandler* owner = rangeHandler ? rangeHandler.get() : handler.get();
  if (owner == nullptr) return {};
  if (owner->identifierType() == kIndexType) {
    const VeltoDeclarationDomain& domain = owner->declarationDomain();
    if (domain.slicedDimension() == 1) {
      std::wstring setName = domain.indexName(0);
      if (!setName.empty()) return setName;
    }
  }
  return owner->name();
}

// --- Engine to table.

namespace {

// A refused setter stops the transfer with the column's reason.
bool written(bool accepted, const ColumnMapping& mapping, std::int32_t row) {
  if (!accepted) {
    fail("[copyVeltoToDataframe] Failed to append value on row " + decimal(row) + " to column '" +
         wstring_to_utf8(mapping.columnName) + "': " + mapping.writeColumn->getErrorText());
  }
  return true;
}

// Element numbers below this always get a slot in a column's label table; above it only while the
// table stays dense (a few slots per label met), so that sparse numbers cost no large table.
constexpr std::size_t kAlwaysTabledElements = 65536;
constexpr std::size_t kSlotsPerTabledLabel = 8;

}  // namespace

const std::string& ColumnMapping::elementLabel(IOHandler& owner, int element) {
  // The handler gives a label it has once given again at the same address, for its whole life; an
  // empty one (none known) is asked for again next time, so it is not tabled.
  const std::string& label = owner.utf8NameFromElement(element);
  const auto slot = static_cast<std::size_t>(element);
  if (element > 0 && !label.empty() &&
      (slot >= labelByElement.size() || labelByElement[slot].data() == nullptr)) {
    if (slot >= labelByElement.size()) {
      if (slot >= kAlwaysTabledElements && slot >= kSlotsPerTabledLabel * (labelsTabled + 1)) return label;
      labelByElement.resize(std::max(slot + 1, 2 * labelByElement.size()));
    }
    labelByElement[slot] = label;
    ++labelsTabled;
  }
  return label;
}

void ColumnMapping::findTypedWriter() {
  typedWriter = writeColumn.get();
  stringWriter = dynamic_cast<arrow4cxx::WritableColumnString*>(writeColumn.get());
  doubleWriter = dynamic_cast<arrow4cxx::WritableColumnDouble*>(writeColumn.get());
  intWriter = dynamic_cast<arrow4cxx::WritableColumnInt*>(writeColumn.get());
}

bool ColumnMapping::writeString(std::int32_t row, const std::string& value) {
  if (typedWriter != writeColumn.get()) findTypedWriter();
  return stringWriter ? stringWriter->setString(row, value) : writeColumn->setString(row, value);
}

bool ColumnMapping::writeDouble(std::int32_t row, double value) {
  if (typedWriter != writeColumn.get()) findTypedWriter();
  return doubleWriter ? doubleWriter->setDouble(row, value) : writeColumn->setDouble(row, value);
}

bool ColumnMapping::writeInt(std::int32_t row, std::int32_t value) {
  if (typedWriter != writeColumn.get()) findTypedWriter();
  return intWriter ? intWriter->setInt(row, value) : writeColumn->setInt(row, value);
}

bool ColumnMapping::appendElementToRow(std::int32_t row, int element) {
  IOHandler& owner = rangeHandler ? *rangeHandler : *handler;
  if (calendar && transferType == TransferType::DateTime && owner.isCalendar()) {
    std::tm date{};
    // A date the engine does not give leaves the cell null.
    if (owner.elementToDate(element, date.tm_year, date.tm_mon, date.tm_mday, date.tm_hour, date.tm_min,
                            date.tm_sec) == 0) {
      return false;
    }
    return written(writeColumn->setDateTime(row, date), *this, row);
  }
  if (elementValued && transferType == TransferType::String) {
    return written(writeString(row, elementLabel(owner, element)), *this, row);
  }
  if (transferType == TransferType::Integer) {
    const int value = stoi_decimal(utf8_to_wstring(elementLabel(owner, element)));
    return written(writeInt(row, value), *this, row);
  }
  fail("[appendElementToRow] Inconsistent range set " + wstring_to_utf8(owner.name()) +
       " while writing element to row " + decimal(row));
}

void ColumnMapping::appendValueToRow(std::int32_t row) {
  ValueCell& cell = handler->current();
  // Numbers are read straight from a cell of their own storage; any other goes through its
  // conversion (which may refuse).
  const bool integerCell = cell.storageType == kStorageInteger || cell.storageType == kStorageBinary;
  switch (transferType) {
    case TransferType::String:
      if (elementValued) {
        appendElementToRow(row, static_cast<int>(integerCell ? cell.value.integer : cell.asInt()));
      } else {
        written(writeString(row, cell.utf8Text()), *this, row);
      }
      return;
    case TransferType::Integer: {
      const std::int64_t value = integerCell ? cell.value.integer : cell.asInt();
      if (elementValued) {
        appendElementToRow(row, static_cast<int>(value));
        return;
      }
      if (value < std::numeric_limits<std::int32_t>::min() ||
          value > std::numeric_limits<std::int32_t>::max()) {
        fail("[copyVeltoToDataframe] Value " + decimal(value) + " on row " + decimal(row) +
             " does not fit the 32-bit column '" + wstring_to_utf8(columnName) + "'");
      }
      written(writeInt(row, static_cast<std::int32_t>(value)), *this, row);
      return;
    }
    case TransferType::Boolean:
      written(writeColumn->setBool(row, (integerCell ? cell.value.integer : cell.asInt()) != 0), *this, row);
      return;
    case TransferType::DateTime:
      if (elementValued) {
        appendElementToRow(row, elementOfCell(cell));
        return;
      }
      [[fallthrough]];
    case TransferType::Double:
      written(writeDouble(row, cell.storageType == kStorageDouble ? cell.value.real : cell.asDouble()), *this,
              row);
      return;
    default:
      fail("[appendValueToRow] Unexpected transfer-type " + decimal(transferType) +
           " while writing value to row " + decimal(row));
  }
}

}  // namespace rezezez_ado
