/*
 * Converts text between two character sets through one iconv descriptor, which a unique_ptr with
 * DescriptorCloser owns. step makes one iconv call and turns errno into a status or an exception.
 * flush and reset reuse step with null pointers. Every convert overload feeds its input as raw
 * bytes into convertBytes, with wide input reinterpreted as bytes. convertBytes resets the
 * descriptor, sizes the output, and loops on step, growing the output whenever it is full. It then
 * flushes and hands the text to the caller's string on every exit, normal or thrown.
 */
#include "veltoifc/common/char_set_converter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>

#include "veltoifc/common/system_char_set.h"

namespace veltoifc_Common {

namespace {

// iconv_open signals failure by returning (iconv_t)-1, so open compares against this value.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
// iconv's return value on failure, with the reason left in errno.
constexpr std::size_t kConversionFailed = static_cast<std::size_t>(-1);
// Smallest size an output grows to, so an output sized 0 grows at all.
constexpr std::size_t kMinimumGrowthUnits = 16;

// iconv's input argument is char** in glibc and const char** elsewhere; it never writes the text.
template <typename Input>
std::size_t callIconv(std::size_t (*function)(iconv_t, Input, std::size_t*, char**, std::size_t*),
                      iconv_t descriptor, const char** input, std::size_t* inputLeft, char** output,
                      std::size_t* outputLeft) {
  // Input is deduced from the address of ::iconv, so this one call compiles against either
  // declaration.
  return function(descriptor, const_cast<Input>(input), inputLeft, output, outputLeft);
}

// strerror_r comes as the GNU form (returns the text) or the XSI form (returns a status).
[[maybe_unused]] const char* pickErrorText(const char* text, const char*) { return text; }
// The XSI form returns 0 and leaves the text in `buffer`; any other status gives null, which
// errorText replaces with its numbered fallback.
[[maybe_unused]] const char* pickErrorText(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}

std::string errorText(int errorNumber) {
  // Zeroed so that a call that writes nothing leaves an empty text, which then takes the fallback.
  char buffer[256] = {};
#ifdef _WIN32
  const char* text = strerror_s(buffer, sizeof buffer, errorNumber) == 0 ? buffer : nullptr;
#else
  const char* text = pickErrorText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
#endif
  // For example, errorNumber 12345 with no text from the runtime gives "Unknown error 12345".
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(errorNumber);
  return text;
}

// The result of a failed iconv call: 2 when the output is full, else the matching exception.
int failure(int errorNumber) {
  // E2BIG is the only case that returns, so callers can grow the output and call again.
  switch (errorNumber) {
    case E2BIG:
      return 2;
    case EINVAL:
      throw CharSetConverter::MalformedCharacterException();
    case EILSEQ:
      throw CharSetConverter::UnmappableCharacterException();
    default:
      throw CharSetConverter::SystemException(errorNumber);
  }
}

// Initial output size for a size factor; what cannot be a size starts at 0 and grows.
std::size_t scaledUnits(std::size_t length, double sizeFactor) {
  // Example: length 10 and factor 1.5 give 15; a zero, negative or NaN factor fails the test below
  // and gives 0.
  const double units = std::floor(static_cast<double>(length) * sizeFactor);
  if (!(units > 0)) return 0;
  // Clamps huge or infinite products so the cast to size_t cannot overflow.
  if (units >= static_cast<double>(std::string().max_size())) return std::string().max_size();
  return static_cast<std::size_t>(units);
}

}  // namespace

CharSetConverter::MalformedCharacterException::MalformedCharacterException()
    : Exception("input bytes are invalid according to the input charset") {}

CharSetConverter::UnmappableCharacterException::UnmappableCharacterException()
    : Exception("character cannot be represented in the output charset") {}

CharSetConverter::SystemException::SystemException(int errorNumber)
    : Exception(errorText(errorNumber)), errorNumber_(errorNumber) {}

int CharSetConverter::SystemException::errorNumber() const noexcept { return errorNumber_; }

// unique_ptr calls this only for a non-null pointer, and open stores only descriptors that
// iconv_open accepted.
void CharSetConverter::DescriptorCloser::operator()(void* descriptor) const noexcept {
  iconv_close(static_cast<iconv_t>(descriptor));
}

CharSetConverter::CharSetConverter() noexcept = default;

CharSetConverter::CharSetConverter(const char* from, const char* to) { open(from, to); }

CharSetConverter::~CharSetConverter() = default;

bool CharSetConverter::open(const char* from, const char* to) {
  close();
  if (from == nullptr || to == nullptr || *from == '\0' || *to == '\0') return false;
  const iconv_t descriptor = iconv_open(to, from);  // iconv names the target first
  // close already ran, so a refused name leaves descriptor_ null and isOpen false.
  if (descriptor == kNoDescriptor) return false;
  descriptor_.reset(descriptor);
  return true;
}

bool CharSetConverter::open(const wchar_t* from, const wchar_t* to) {
  close();  // also when a name cannot be narrowed
  // The temporary narrow strings live until the end of this full expression, so both c_str
  // pointers stay valid for the whole open call.
  return open(toNarrowString(from).c_str(), toNarrowString(to).c_str());
}

void CharSetConverter::close() noexcept { descriptor_.reset(); }

bool CharSetConverter::isOpen() const noexcept { return descriptor_ != nullptr; }

int CharSetConverter::step(const char** input, std::size_t* inputLeft, char** output,
                           std::size_t* outputLeft) {
  if (!descriptor_) throw SystemException(EBADF);
  // errno is read only when iconv reports failure; clearing it first means a failure that sets no
  // errno becomes SystemException(0).
  errno = 0;
  if (callIconv(&::iconv, static_cast<iconv_t>(descriptor_.get()), input, inputLeft, output, outputLeft) ==
      kConversionFailed) {
    return failure(errno);
  }
  // 1 only when iconv succeeded yet left input bytes unread; flush and reset pass a null inputLeft
  // and so get 0.
  return inputLeft != nullptr && *inputLeft > 0 ? 1 : 0;
}

int CharSetConverter::flush(char** output, std::size_t* outputLeft) {
  // Null input with a real output asks iconv to write the shift sequence that returns to the
  // initial state.
  return step(nullptr, nullptr, output, outputLeft);
}

// All four pointers null only resets iconv's shift state and writes nothing.
int CharSetConverter::reset() { return step(nullptr, nullptr, nullptr, nullptr); }

template <typename OutString>
void CharSetConverter::convertBytes(const char* input, std::size_t inputBytes, OutString& result,
                                    std::size_t initialUnits, bool malformedAsException) {
  using Unit = typename OutString::value_type;
  // The input may be `result` itself, read until the end: the text is built apart and replaces
  // `result` when this returns or throws.
  OutString out;
  // A scope guard: its destructor moves `out` into `result` on the empty-input return, on normal
  // completion and while an exception unwinds.
  const struct Deliver {
    OutString& from;
    OutString& to;
    ~Deliver() { to = std::move(from); }
  } deliver{out, result};
  // Returns before reset, so an empty input on a closed converter throws nothing and yields an
  // empty result.
  if (inputBytes == 0) return;
  if (input == nullptr) throw std::invalid_argument("null text with a nonzero length");
  // A failure earlier on this descriptor may have left it inside a shift sequence.
  reset();
  // Sized in units, not bytes: a wstring of initialUnits 5 with a 4-byte wchar_t offers 20 bytes.
  out.assign(initialUnits, Unit{});

  // Kept in bytes because iconv advances by bytes while Unit may be wider.
  std::size_t produced = 0;  // bytes
  const auto run = [&](auto&& call) {
    // Recomputed on every call because grow may move the buffer.
    char* base = reinterpret_cast<char*>(out.data());
    char* position = base + produced;
    // Example: 4 wide units of 4 bytes with 8 bytes produced leave 8 bytes free.
    std::size_t left = out.size() * sizeof(Unit) - produced;
    int status = 0;
    try {
      status = call(&position, &left);
    } catch (...) {
      // Keep exactly what was converted before the failure.
      out.resize((position - base) / sizeof(Unit));
      throw;
    }
    produced = static_cast<std::size_t>(position - base);
    return status;
  };
  // Doubles, with a floor of 16 units: 0 becomes 16, and 20 becomes 40.
  const auto grow = [&] { out.resize(std::max(2 * out.size(), kMinimumGrowthUnits), Unit{}); };

  const char* in = input;
  std::size_t inLeft = inputBytes;
  while (inLeft > 0) {
    const int status =
        run([&](char** position, std::size_t* left) { return step(&in, &inLeft, position, left); });
    // On status 0 inLeft is 0, so the loop ends.
    if (status == 0) continue;
    if (status == 2) {
      grow();
      continue;
    }
    out.resize(produced / sizeof(Unit));
    if (status == 1) {
      // Only overloads 7 to 9 pass true here.
      if (malformedAsException) throw MalformedCharacterException();
      throw std::runtime_error("malformed character");
    }
    throw std::runtime_error("unexpected conversion result");
  }
  // After all input is consumed, flushes any pending shift sequence, growing the output until it
  // fits.
  for (;;) {
    const int status = run([&](char** position, std::size_t* left) { return flush(position, left); });
    if (status == 0) break;
    if (status == 2) {
      grow();
      continue;
    }
    out.resize(produced / sizeof(Unit));
    throw std::runtime_error("unexpected conversion result");
  }
  // Trims the spare units left from the initial size and from growth.
  out.resize(produced / sizeof(Unit));
}

void CharSetConverter::convert(const char* src, std::size_t length, std::wstring& out) {
  convertBytes(src, length, out, length, false);
}

void CharSetConverter::convert(const wchar_t* src, std::size_t length, std::string& out) {
  // `length` counts wchar_t units, so the byte count is scaled while the initial output stays one
  // narrow unit per input unit.
  convertBytes(reinterpret_cast<const char*>(src), length * sizeof(wchar_t), out, length, false);
}

void CharSetConverter::convert(const char* src, std::size_t length, std::string& out) {
  convertBytes(src, length, out, length, false);
}

void CharSetConverter::convert(const char* src, std::wstring& out) {
  // A null src becomes length 0, which convertBytes returns on before reading src.
  convert(src, src == nullptr ? 0 : std::strlen(src), out);
}

void CharSetConverter::convert(const wchar_t* src, std::string& out) {
  convert(src, src == nullptr ? 0 : std::wcslen(src), out);
}

void CharSetConverter::convert(const char* src, std::string& out) {
  convert(src, src == nullptr ? 0 : std::strlen(src), out);
}

int CharSetConverter::convert(const std::string& in, std::string& out, double sizeFactor) {
  const bool empty = in.empty();  // `in` may be `out`
  convertBytes(in.data(), in.size(), out, scaledUnits(in.size(), sizeFactor), true);
  // The empty check skips reset, so an empty input on a closed converter still returns 0 instead
  // of throwing EBADF.
  return empty ? 0 : reset();
}

void CharSetConverter::convert(const std::string& in, std::wstring& out) {
  convertBytes(in.data(), in.size(), out, in.size(), true);
}

void CharSetConverter::convert(const std::wstring& in, std::string& out, double sizeFactor) {
  // The factor scales the count of wide units, not bytes: 3 wide characters with factor 2 start
  // the output at 6 bytes.
  convertBytes(reinterpret_cast<const char*>(in.data()), in.size() * sizeof(wchar_t), out,
               scaledUnits(in.size(), sizeFactor), true);
}

}  // namespace veltoifc_Common
