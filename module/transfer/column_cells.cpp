// One table cell at a time: reading a row's cell as an element or a value for the engine, and
// writing an element or the handler's current value into a row of the table being built.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "module/core/engine_codes.h"
#include "module/core/velto_exception.h"
#include "module/transfer/column_mapping.h"
#include "module/transfer/text_conversions.h"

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

// `n` with at least `width` digits, zeros in front; a negative number keeps its sign first.
void appendPadded(std::string& out, std::int64_t n, std::size_t width) {
  const DecimalText text(n < 0 ? -n : n);
  if (n < 0) out += '-';
  if (text.size < width) out.append(width - text.size, '0');
  out += text.view();
}

// "%Y-%m-%d %H:%M:%S" of an exchange record (full year, month 1..12), independent of any locale.
std::string dateText(const std::tm& date) {
  std::string text;
  appendPadded(text, date.tm_year, 4);
  text += '-';
  appendPadded(text, date.tm_mon, 2);
  text += '-';
  appendPadded(text, date.tm_mday, 2);
  text += ' ';
  appendPadded(text, date.tm_hour, 2);
  text += ':';
  appendPadded(text, date.tm_min, 2);
  text += ':';
  appendPadded(text, date.tm_sec, 2);
  return text;
}

// Code points of UTF-8 bytes: the wide units the text becomes at most.
std::size_t codePoints(std::string_view utf8) noexcept {
  std::size_t n = 0;
  for (const char byte : utf8) n += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return n;
}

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

int ColumnMapping::getElementFromRow(std::int32_t row) {
  if (!lookupPrepared) {
    elementHandler = rangeHandler ? rangeHandler.get() : handler.get();
    const bool readOnly = elementHandler->isReadOnly();
    missingText = readOnly ? kReadOnlyMiddle : kNotFoundMiddle;
    lookupOnly = extendMode != ExtendMode::Extend;
    failOnMissing = extendMode == ExtendMode::Error || (extendMode == ExtendMode::Extend && readOnly);
    lookupPrepared = true;
  }
  switch (transferType) {
    case TransferType::String: {
      const char* data = nullptr;
      const std::int32_t length = readColumn->getString(row, data);
      if (length <= 0) return 0;
      const std::string_view label(data, static_cast<std::size_t>(length));
      if (const auto cached = labelCache.find(label); cached != labelCache.end()) return cached->second;
      const int element = elementHandler->elementFromUtf8Name(label, lookupOnly);
      if (element == 0 && failOnMissing) {
        fail("Element '" + std::string(label) + "' " + missingText + "set " +
             wstring_to_utf8(getElementSetName()));
      }
      labelCache.emplace(label, element);
      return element;
    }
    case TransferType::Integer: {
      std::int64_t value = 0;
      if (!readColumn->getInt(row, value)) {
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
      if (!readColumn->getDateTime(row, seconds, date) || date == nullptr) {
        fail("[getElementFromRow] Error reading datetime element from row " + decimal(row) + ": " +
             readColumn->getErrorText());
      }
      int element = 0;
      if (elementHandler->dateToElement(date->tm_year, date->tm_mon, date->tm_mday, date->tm_hour,
                                        date->tm_min, date->tm_sec, element) == 0) {
        element = 0;
      }
      if (element == 0 && failOnMissing) {
        fail("Date '" + dateText(*date) + "' " + missingText + "calendar " +
             wstring_to_utf8(getElementSetName()));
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
      const std::string text(data, static_cast<std::size_t>(length));
      // The cell cuts what its buffer cannot hold; a long text gets room first. Code points never
      // outnumber bytes, so short texts skip the count.
      if (cell.storageType == kStorageString && text.size() >= static_cast<std::size_t>(cell.textCapacity)) {
        const std::size_t units = codePoints(text) + 1;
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
      cell.setFromInt(value);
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
      cell.setFromDouble(value);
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

}  // namespace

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
    return written(writeColumn->setString(row, owner.utf8NameFromElement(element)), *this, row);
  }
  if (transferType == TransferType::Integer) {
    const int value = stoi_decimal(utf8_to_wstring(owner.utf8NameFromElement(element)));
    return written(writeColumn->setInt(row, value), *this, row);
  }
  fail("[appendElementToRow] Inconsistent range set " + wstring_to_utf8(owner.name()) +
       " while writing element to row " + decimal(row));
}

void ColumnMapping::appendValueToRow(std::int32_t row) {
  ValueCell& cell = handler->current();
  switch (transferType) {
    case TransferType::String:
      if (elementValued) {
        appendElementToRow(row, static_cast<int>(cell.asInt()));
      } else {
        written(writeColumn->setString(row, cell.utf8Text()), *this, row);
      }
      return;
    case TransferType::Integer: {
      if (elementValued) {
        appendElementToRow(row, static_cast<int>(cell.asInt()));
        return;
      }
      const std::int64_t value = cell.asInt();
      if (value < std::numeric_limits<std::int32_t>::min() ||
          value > std::numeric_limits<std::int32_t>::max()) {
        fail("[copyVeltoToDataframe] Value " + decimal(value) + " on row " + decimal(row) +
             " does not fit the 32-bit column '" + wstring_to_utf8(columnName) + "'");
      }
      written(writeColumn->setInt(row, static_cast<std::int32_t>(value)), *this, row);
      return;
    }
    case TransferType::Boolean:
      written(writeColumn->setBool(row, cell.asInt() != 0), *this, row);
      return;
    case TransferType::DateTime:
      if (elementValued) {
        appendElementToRow(row, elementOfCell(cell));
        return;
      }
      [[fallthrough]];
    case TransferType::Double:
      written(writeColumn->setDouble(row, cell.asDouble()), *this, row);
      return;
    default:
      fail("[appendValueToRow] Unexpected transfer-type " + decimal(transferType) +
           " while writing value to row " + decimal(row));
  }
}

}  // namespace rezezez_ado
