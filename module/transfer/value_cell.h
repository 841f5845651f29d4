// One (tuple, value) record in the form the engine's value operations take and return, with the
// text buffer a string value lives in and conversions between the storage kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "module/core/engine_codes.h"
#include "module/transfer/text_transformer.h"
#include "veltoifc/interface/engine_records.h"

namespace rezezez_ado {

using EngineValue = veltoifc_2_21::EngineValueT<wchar_t>;

// Text capacity of a buffer the cell owns.
inline constexpr int kDefaultTextCapacity = 1024;
inline constexpr int kMaxTextCapacity = 1048576;

// Whether a double rounded half away from zero fits 64 bits: what integer storage takes (NaN and
// infinities never).
bool fitsInteger(double x) noexcept;

// `capacity` bounded to kDefaultTextCapacity..kMaxTextCapacity.
int clampTextCapacity(int capacity) noexcept;

// Fields are public: owners hand `tuple`, `value` and the text buffer to the engine directly and
// may switch `storageType` and `tupleSize` to their identifier's. A string cell (storage 4) that
// has been reset offers its whole buffer: value = {textCapacity, text}, text[0] = 0.
class ValueCell {
 public:
  // Storage 3 is kept as 2. A string cell owns a buffer of clampTextCapacity(capacity) units and
  // starts reset; other kinds start with no buffer and a zero value.
  explicit ValueCell(int storage = kStorageString, int capacity = kDefaultTextCapacity,
                     std::int64_t tupleSize = 0);
  // A string cell over the caller's buffer of `n` units, taken as it is (not reset, not clamped);
  // a null buffer gives an owned one of kDefaultTextCapacity units, reset.
  ValueCell(wchar_t* buffer, int n);

  // A copy or move would leave `text` pointing into another cell's buffer.
  ValueCell(const ValueCell&) = delete;
  ValueCell& operator=(const ValueCell&) = delete;

  ValueCell& reset();
  EngineValue& resetValue();

  // Owns a new buffer of clampTextCapacity(n) units, then resets.
  void setCapacity(int n);
  // String cells only: uses the caller's buffer of n units (unclamped); null p means an owned
  // buffer of the current capacity.
  void setBuffer(wchar_t* p, int n);
  // String cells only: at least `units` units of buffer, beyond kMaxTextCapacity too; a cell that
  // grows is reset.
  void reserveTextUnits(int units);

  // Each stores into `value` by storageType. Integer storage of a double rounds half away from zero
  // and throws ZivozIzException 100 "[ValueCell] Value <x> cannot be converted to an integer",
  // leaving the cell unchanged, for NaN, infinities and values outside 64 bits.
  void setFromDouble(double x);
  void setFromInt(std::int64_t n);
  // Number parses throw std::runtime_error for a text that is not a number, a text holding bytes
  // that are not well-formed UTF-8 included (cell unchanged); a string cell drops such bytes.
  void setFromUtf8(const std::string& s);
  // String cells only: stores `s` (or t's transform of it) cut to textCapacity - 1 units; the
  // value's length is min(s.size(), textCapacity), the length before any transform.
  void setText(std::wstring_view s, TextTransformer* t = nullptr);
  // An integer cell keeps its storage (rounding, refusing like setFromDouble); any other becomes a
  // double cell.
  void setDoubleKeepInt(double x);
  // A double cell keeps its storage; any other becomes an integer cell.
  void setIntKeepDouble(std::int64_t n);
  int setTupleIndex(int i, int element);

  // Converts `value` from storageType to `kind` (1 double, 2 integer, 3 zero/one, 4 text) into
  // `converted`; an unknown storage or kind leaves `converted` as it was. To text, a number is
  // written into the cell's buffer. To integer, a double is refused like setFromDouble.
  EngineValue* as(int kind);
  double asDouble();
  std::int64_t asInt();
  // The integer asInt would give (`converted` untouched), also refused (ZivozIzException 100, cell
  // unchanged) outside 32 bits.
  std::int32_t asLong();

  // The value as a double rounded to n decimals: floor(x * 10^n + 0.5) / 10^n; x unchanged for n
  // outside 0..16.
  double rounded(int n) const;
  static double roundTo(double x, int n) noexcept;

  // String cells: the value's text, or t's transform of it (kept in `transformed`). Others: null.
  const wchar_t* transformedText(TextTransformer* t = nullptr);
  // String cells: the value's text in UTF-8 (kept in `utf8`). Others: an empty string.
  const std::string& utf8Text();

  // Orders this tuple against a row prefix, then against `other`: 1 when an entry within the prefix
  // is greater than the prefix's; past the prefix, this minus other at the first difference. 0 when
  // all equal; -1 when `other` is null and nothing decided.
  int compareTuple(const ValueCell* other, const std::vector<int>& prefix) const;

  int tuple[kMaxIndexPositions] = {};
  EngineValue value{};
  EngineValue converted{};
  std::wstring textStorage;
  int storageType = kStorageString;
  wchar_t* text = nullptr;
  int textCapacity = 0;
  std::int64_t tupleSize = 0;
  std::wstring transformed;
  std::string utf8;

 private:
  bool isString() const noexcept { return storageType == kStorageString; }
  // The value's text up to its first NUL ("" without a pointer).
  std::wstring_view valueText() const noexcept;
  // Copies up to the first NUL and textCapacity - 1 units, terminates; the value's length is
  // min(givenLength, textCapacity).
  void storeText(std::wstring_view source, std::size_t givenLength);
  // Writes the number's text into the buffer and `target`; false leaves both unchanged.
  bool writeNumber(double x, EngineValue& target);
  bool writeNumber(std::int64_t n, EngineValue& target);
  bool writeDigits(std::string_view digits, EngineValue& target);
  // The value as an integer (rounded, refused like setFromDouble) or as a double, no state changed.
  std::int64_t integerValue() const;
  double doubleValue() const;
};

}  // namespace rezezez_ado
