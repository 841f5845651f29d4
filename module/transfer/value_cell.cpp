/*
 * Keeps one tuple-and-value record for the engine and converts it among double, integer, zero/one
 * and text storage. A string cell's value points into `text`, which is either the owned
 * `textStorage` or a caller's buffer; setCapacity, setBuffer and reserveTextUnits change that
 * buffer and reset the value to cover it. Setters store into `value` according to storageType.
 * as() converts into `converted` and returns its address, so each call overwrites what the
 * previous call returned. Numbers become text through to_chars into fixed narrow buffers, and are
 * then widened into the cell's own buffer.
 */
#include "module/transfer/value_cell.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "module/core/velto_exception.h"
#include "module/transfer/number_text.h"
#include "module/transfer/text_conversions.h"

namespace rezezez_ado {
namespace {

// "%g" and "%lld" through fixed narrow buffers, as the engine's own text of a number.
constexpr std::size_t kDoubleTextBytes = 64;
// A 64-bit integer needs at most 20 characters, so 32 bytes are enough. Both formatters stop one
// byte short of their limit, so the bytes stay zero-terminated.
constexpr std::size_t kIntegerTextBytes = 32;

// When to_chars reports an error, the zeroed bytes and length 0 give an empty view, which
// writeDigits refuses.
struct NumberText {
  char bytes[kDoubleTextBytes] = {};
  std::size_t length = 0;  // 0: the formatter failed
  std::string_view view() const { return {bytes, length}; }
};

// Six significant digits in general form, as with printf's %g: 0.1 gives "0.1" and 1234567 gives
// "1.23457e+06".
NumberText formatDouble(double x) {
  NumberText out;
  const auto [end, error] =
      std::to_chars(out.bytes, out.bytes + kDoubleTextBytes - 1, x, std::chars_format::general, 6);
  if (error == std::errc()) out.length = static_cast<std::size_t>(end - out.bytes);
  return out;
}

NumberText formatInteger(std::int64_t n) {
  NumberText out;
  const auto [end, error] = std::to_chars(out.bytes, out.bytes + kIntegerTextBytes - 1, n);
  if (error == std::errc()) out.length = static_cast<std::size_t>(end - out.bytes);
  return out;
}

[[noreturn]] void refuseInteger(std::string_view valueText) {
  throw ZivozIzException(
      kModuleErrorCode, "[ValueCell] Value " + std::string(valueText) + " cannot be converted to an integer");
}

// Half away from zero, like llround, but never for a value llround cannot represent.
std::int64_t roundToInteger(double x) {
  // The check comes before std::round's result is cast, because converting NaN or a double outside
  // int64's range to an integer is undefined behaviour.
  if (!fitsInteger(x)) refuseInteger(formatDouble(x).view());
  return static_cast<std::int64_t>(std::round(x));
}

std::int64_t zeroOrOne(bool nonZero) { return nonZero ? 1 : 0; }

}  // namespace

// -2^63 is an int64 but 2^63 is one past its maximum, so the upper bound is strict. NaN fails both
// comparisons and an infinity fails one, so neither fits. Example: 9.2e18 fits, while 9.3e18 does
// not.
bool fitsInteger(double x) noexcept {
  const double r = std::round(x);
  return r >= -0x1p63 && r < 0x1p63;
}

int clampTextCapacity(int capacity) noexcept {
  return std::clamp(capacity, kDefaultTextCapacity, kMaxTextCapacity);
}

// Binary storage is mapped to integer here, so a constructed cell never has kStorageBinary; only a
// direct write to the public field sets it.
ValueCell::ValueCell(int storage, int capacity, std::int64_t tupleSize)
    : storageType(storage == kStorageBinary ? kStorageInteger : storage),
      textCapacity(clampTextCapacity(capacity)),
      tupleSize(tupleSize) {
  if (isString()) {
    textStorage.resize(static_cast<std::size_t>(textCapacity));
    text = textStorage.data();
    reset();
  }
}

// textStorage stays empty: the cell reads and writes the caller's buffer, which it does not own.
ValueCell::ValueCell(wchar_t* buffer, int n) {
  if (!buffer) {
    setCapacity(kDefaultTextCapacity);
    return;
  }
  text = buffer;
  textCapacity = n;
  value.string = {n, buffer};
}

// Example: a 1024-unit cell asked for 5000 units gets an owned buffer of 5000 through setCapacity.
// Asked for 2000000, it gets exactly that, above kMaxTextCapacity. Either way the old text is
// lost, because the cell is reset.
void ValueCell::reserveTextUnits(int units) {
  if (!isString() || units <= textCapacity) return;
  if (units <= kMaxTextCapacity) {
    setCapacity(units);
    return;
  }
  // Beyond what a cell owns by itself: its own storage, unclamped.
  textStorage.assign(static_cast<std::size_t>(units), L'\0');
  setBuffer(textStorage.data(), units);
  reset();
}

// value is cleared first so no number survives into a string cell. A string cell's value then
// spans the whole buffer with an empty text, and the cached UTF-8 copy is dropped.
ValueCell& ValueCell::reset() {
  value = EngineValue{};
  if (isString()) {
    value.string = {textCapacity, text};
    if (text && textCapacity > 0) text[0] = L'\0';
    utf8.clear();
  }
  return *this;
}

EngineValue& ValueCell::resetValue() { return reset().value; }

// shrink_to_fit returns memory when the capacity falls, for example after reserveTextUnits grew
// the buffer. text is re-pointed because resize may move the storage.
void ValueCell::setCapacity(int n) {
  textCapacity = clampTextCapacity(n);
  textStorage.resize(static_cast<std::size_t>(textCapacity));
  textStorage.shrink_to_fit();
  text = textStorage.data();
  reset();
}

// A null buffer rebuilds an owned one of the current capacity, clamped, so a cell that was over an
// unclamped caller buffer returns to 1024..1048576 units.
void ValueCell::setBuffer(wchar_t* p, int n) {
  if (!isString()) return;
  if (!p) {
    setCapacity(textCapacity);
    return;
  }
  text = p;
  textCapacity = n;
  value.string = {n, p};
}

void ValueCell::setFromDouble(double x) {
  switch (storageType) {
    case kStorageDouble:
      value.real = x;
      break;
    case kStorageInteger:
      value.integer = roundToInteger(x);
      break;
    case kStorageBinary:
      value.integer = zeroOrOne(x != 0 || std::isnan(x));
      break;
    case kStorageString:
      writeNumber(x, value);
      break;
    default:
      break;
  }
}

void ValueCell::setFromInt(std::int64_t n) {
  switch (storageType) {
    case kStorageDouble:
      value.real = static_cast<double>(n);
      break;
    case kStorageInteger:
      value.integer = n;
      break;
    case kStorageBinary:
      value.integer = zeroOrOne(n != 0);
      break;
    case kStorageString:
      writeNumber(n, value);
      break;
    default:
      break;
  }
}

void ValueCell::setFromUtf8(const std::string& s) {
  switch (storageType) {
    case kStorageDouble: {
      std::wstring wide;
      value.real = utf8_to_double(s, wide);
      break;
    }
    case kStorageInteger: {
      std::wstring wide;
      value.integer = utf8_to_int(s, wide);
      break;
    }
    case kStorageBinary:
      // From text to zero/one, any non-empty text gives 1, "0" included.
      value.integer = zeroOrOne(!s.empty());
      break;
    case kStorageString: {
      const std::wstring wide = utf8_to_wstring(s);
      // This guards against assigning the cell's own utf8 member to itself, as when a caller
      // passes cell.utf8 back in.
      if (&s != &utf8) utf8 = s;
      storeText(wide, wide.size());
      break;
    }
    default:
      break;
  }
}

void ValueCell::setText(std::wstring_view s, TextTransformer* t) {
  if (!isString()) return;
  if (t) {
    // The transform gets a copy and may return a longer or shorter text; storeText still cuts the
    // result to the buffer.
    const std::wstring result = t->transform(std::wstring(s));
    storeText(result, s.size());
  } else {
    storeText(s, s.size());
  }
}

void ValueCell::setDoubleKeepInt(double x) {
  if (storageType == kStorageInteger || storageType == kStorageBinary) {
    value.integer = roundToInteger(x);
    return;
  }
  // Everything the old kind left in value is cleared before the double goes in.
  value = EngineValue{};
  value.real = x;
  storageType = kStorageDouble;
}

void ValueCell::setIntKeepDouble(std::int64_t n) {
  if (storageType == kStorageDouble) {
    value.real = static_cast<double>(n);
    return;
  }
  value = EngineValue{};
  value.integer = n;
  storageType = kStorageInteger;
}

int ValueCell::setTupleIndex(int i, int element) {
  if (i < 0 || i >= kMaxIndexPositions) {
    throw std::out_of_range("[ValueCell] Tuple position " + std::to_string(i) + " is outside 0.." +
                            std::to_string(kMaxIndexPositions - 1));
  }
  tuple[i] = element;
  return element;
}

// Example: a double cell holding 2.5 gives converted.integer 3 for kind 2. For kind 4 the text is
// written into the cell's buffer; a number cell built by the constructor has no buffer, so
// writeNumber fails and converted keeps its previous contents.
EngineValue* ValueCell::as(int kind) {
  if (kind < kStorageDouble || kind > kStorageString) return &converted;
  EngineValue result{};
  switch (storageType) {
    case kStorageDouble: {
      const double x = value.real;
      if (kind == kStorageDouble) result.real = x;
      if (kind == kStorageInteger) result.integer = roundToInteger(x);
      if (kind == kStorageBinary) result.integer = zeroOrOne(x != 0 || std::isnan(x));
      if (kind == kStorageString && !writeNumber(x, result)) return &converted;
      break;
    }
    case kStorageInteger:
    case kStorageBinary: {
      const std::int64_t n = value.integer;
      if (kind == kStorageDouble) result.real = static_cast<double>(n);
      if (kind == kStorageInteger) result.integer = n;
      if (kind == kStorageBinary) result.integer = zeroOrOne(n != 0);
      if (kind == kStorageString && !writeNumber(n, result)) return &converted;
      break;
    }
    case kStorageString:
      if (kind == kStorageDouble) result.real = string_to_double(std::wstring(valueText()));
      if (kind == kStorageInteger) result.integer = string_to_int(std::wstring(valueText()));
      // Any non-null text counts as 1, the empty text included.
      if (kind == kStorageBinary) result.integer = zeroOrOne(value.string.text != nullptr);
      // A plain copy of value, so converted points at the cell's buffer and owns no text of its
      // own.
      if (kind == kStorageString) result = value;
      break;
    default:
      return &converted;
  }
  converted = result;
  return &converted;
}

double ValueCell::asDouble() { return as(kStorageDouble)->real; }

std::int64_t ValueCell::asInt() { return as(kStorageInteger)->integer; }

std::int32_t ValueCell::asLong() {
  const std::int64_t n = integerValue();
  if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<std::int32_t>(n);
  // Double storage reports the refused value in its double form: 3e9 is refused as "3e+09", not as
  // the rounded integer.
  if (storageType == kStorageDouble) refuseInteger(formatDouble(value.real).view());
  refuseInteger(formatInteger(n).view());
}

double ValueCell::rounded(int n) const { return roundTo(doubleValue(), n); }

// Example: 1.25 with n = 1 gives floor(12.5 + 0.5) / 10 = 1.3, while -1.25 gives floor(-12.0) / 10
// = -1.2, so halves go upward. A negative n casts to a large unsigned value and returns x.
double ValueCell::roundTo(double x, int n) noexcept {
  static constexpr double kPowersOfTen[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
  const auto decimals = static_cast<unsigned>(n);
  if (decimals >= std::size(kPowersOfTen)) return x;
  const double scale = kPowersOfTen[decimals];
  return std::floor(x * scale + 0.5) / scale;
}

// transformed is overwritten on each call, so the returned pointer lasts until the next call.
const wchar_t* ValueCell::transformedText(TextTransformer* t) {
  if (!isString()) return nullptr;
  if (!t) return value.string.text;
  transformed = t->transform(std::wstring(valueText()));
  return transformed.c_str();
}

// The text is re-encoded on every call, so the result always follows the current wide text; the
// returned reference is the member, which the next call replaces.
const std::string& ValueCell::utf8Text() {
  static const std::string kEmpty;
  if (!isString()) return kEmpty;
  utf8 = wstring_to_utf8(std::wstring(valueText()));
  return utf8;
}

// tupleSize is clamped to 0..kMaxIndexPositions so the loop stays inside tuple. Past the prefix, a
// null other gives -1 at the first such position. The difference is taken in 64 bits and clamped,
// so INT32_MAX against -1 yields INT32_MAX instead of overflowing.
int ValueCell::compareTuple(const ValueCell* other, const std::vector<int>& prefix) const {
  const std::int64_t positions = std::clamp<std::int64_t>(tupleSize, 0, kMaxIndexPositions);
  for (std::int64_t i = 0; i < positions; ++i) {
    const auto position = static_cast<std::size_t>(i);
    if (position < prefix.size()) {
      // Within the prefix only a later entry decides.
      if (static_cast<std::int64_t>(tuple[i]) - prefix[position] > 0) return 1;
      continue;
    }
    if (!other) return -1;
    if (tuple[i] != other->tuple[i]) {
      const std::int64_t difference = static_cast<std::int64_t>(tuple[i]) - other->tuple[i];
      return static_cast<int>(std::clamp<std::int64_t>(difference, INT32_MIN, INT32_MAX));
    }
  }
  return other ? 0 : -1;
}

std::wstring_view ValueCell::valueText() const noexcept {
  const wchar_t* const p = value.string.text;
  if (!p) return {};
  // For the cell's own buffer the search for NUL stops at textCapacity, so an unterminated buffer
  // yields capacity units. Any other pointer is read up to its NUL.
  if (p == text && textCapacity > 0) {
    const auto end = std::find(p, p + textCapacity, L'\0');
    return {p, static_cast<std::size_t>(end - p)};
  }
  return std::wstring_view(p);
}

// Example: with capacity 4, source L"hello" stores "hel" plus NUL, and the value's length is
// min(5, 4) = 4.
void ValueCell::storeText(std::wstring_view source, std::size_t givenLength) {
  if (!text || textCapacity < 1) return;
  const std::size_t limit = static_cast<std::size_t>(textCapacity) - 1;
  std::size_t i = 0;
  for (; i < limit && i < source.size() && source[i] != L'\0'; ++i) text[i] = source[i];
  text[i] = L'\0';
  value.string = {static_cast<std::int32_t>(std::min<std::size_t>(givenLength, textCapacity)), text};
}

bool ValueCell::writeNumber(double x, EngineValue& target) {
  return writeDigits(formatDouble(x).view(), target);
}

bool ValueCell::writeNumber(std::int64_t n, EngineValue& target) {
  return writeDigits(formatInteger(n).view(), target);
}

// Each byte is widened through unsigned char, which keeps to_chars's ASCII unchanged. Example:
// with capacity 4, "-12345" is stored as "-12" with length 3.
bool ValueCell::writeDigits(std::string_view digits, EngineValue& target) {
  if (digits.empty() || !text || textCapacity < 1) return false;
  const std::size_t count = std::min(digits.size(), static_cast<std::size_t>(textCapacity) - 1);
  for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<unsigned char>(digits[i]);
  text[count] = L'\0';
  target = EngineValue{};
  target.string = {static_cast<std::int32_t>(count), text};
  return true;
}

std::int64_t ValueCell::integerValue() const {
  switch (storageType) {
    case kStorageDouble:
      return roundToInteger(value.real);
    case kStorageInteger:
    case kStorageBinary:
      return value.integer;
    case kStorageString:
      return string_to_int(std::wstring(valueText()));
    default:
      return 0;
  }
}

double ValueCell::doubleValue() const {
  switch (storageType) {
    case kStorageDouble:
      return value.real;
    case kStorageInteger:
    case kStorageBinary:
      return static_cast<double>(value.integer);
    case kStorageString:
      return string_to_double(std::wstring(valueText()));
    default:
      return 0;
  }
}

}  // namespace rezezez_ado
