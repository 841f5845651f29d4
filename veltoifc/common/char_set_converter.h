// A stateful converter between two character sets named as iconv names.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace veltoifc_Common {

class CharSetConverter {
 public:
  // The base of every conversion failure the converter raises itself.
  class Exception : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The input ends inside a multi-byte sequence (iconv's EINVAL).
  class MalformedCharacterException : public Exception {
   public:
    MalformedCharacterException();
  };

  // The input holds a character the output set cannot represent, or an invalid sequence before its
  // end (iconv's EILSEQ).
  class UnmappableCharacterException : public Exception {
   public:
    UnmappableCharacterException();
  };

  // Any other failure, with the C runtime's text for its errno value. A closed converter raises it
  // with EBADF.
  class SystemException : public Exception {
   public:
    explicit SystemException(int errorNumber);
    virtual int errorNumber() const noexcept;

   private:
    int errorNumber_;
  };

  // Closed.
  CharSetConverter() noexcept;
  // Opens from -> to; a failed open leaves the converter closed (see isOpen).
  CharSetConverter(const char* from, const char* to);
  virtual ~CharSetConverter();

  CharSetConverter(const CharSetConverter&) = delete;
  CharSetConverter& operator=(const CharSetConverter&) = delete;
  CharSetConverter(CharSetConverter&&) noexcept = default;
  CharSetConverter& operator=(CharSetConverter&&) noexcept = default;

  // Closes, then opens a descriptor converting from `from` to `to`. False, and closed, when iconv
  // does not know a name; a null or empty name is refused (iconv would read "" as the locale's set).
  bool open(const char* from, const char* to);
  // The same with wide names, narrowed by toNarrowString; closes first, also when that throws
  // SystemException.
  bool open(const wchar_t* from, const wchar_t* to);
  void close() noexcept;
  bool isOpen() const noexcept;

  // One iconv call. 0: all input used; 1: input left; 2: output full (E2BIG). Throws
  // MalformedCharacterException (EINVAL), UnmappableCharacterException (EILSEQ) or SystemException
  // (anything else; EBADF without calling iconv when closed).
  int step(const char** input, std::size_t* inputLeft, char** output, std::size_t* outputLeft);
  // Writes any pending shift sequence: 0, or 2 when the output is full; throws as step.
  int flush(char** output, std::size_t* outputLeft);
  // Returns the descriptor to its initial shift state: 0; throws as step.
  int reset();

  // Converts `length` input units into `out`, replacing its content. Every convert resets the
  // descriptor first (a failed earlier text leaves no shift state behind); an empty input gives an
  // empty `out` without calling iconv, even when closed. The output grows as needed. On a failure
  // `out` holds exactly the units converted before it, no padding. Throws the
  // exceptions of step; overloads 1 to 6 throw std::runtime_error "malformed character" where 7 to 9
  // throw MalformedCharacterException for input that iconv leaves unused.
  // The input may be `out` itself.
  void convert(const char* src, std::size_t length, std::wstring& out);    // 1: narrow -> wide
  void convert(const wchar_t* src, std::size_t length, std::string& out);  // 2: wide -> narrow
  void convert(const char* src, std::size_t length, std::string& out);     // 3: narrow -> narrow
  // 4 to 6: terminated input (strlen / wcslen); null converts as "".
  void convert(const char* src, std::wstring& out);
  void convert(const wchar_t* src, std::string& out);
  void convert(const char* src, std::string& out);
  // 7: `out` starts at in.size() * sizeFactor bytes; ends with reset and returns its result.
  int convert(const std::string& in, std::string& out, double sizeFactor);
  // 8: `out` starts at in.size() units.
  void convert(const std::string& in, std::wstring& out);
  // 9: `out` starts at in.size() * sizeFactor bytes.
  void convert(const std::wstring& in, std::string& out, double sizeFactor);

 private:
  struct DescriptorCloser {
    void operator()(void* descriptor) const noexcept;
  };

  // Shared body of every overload; `initialUnits` sizes `out` before the first step.
  template <typename OutString>
  void convertBytes(const char* input, std::size_t inputBytes, OutString& out, std::size_t initialUnits,
                    bool malformedAsException);

  std::unique_ptr<void, DescriptorCloser> descriptor_;
};

}  // namespace veltoifc_Common

namespace veltoifc_2_21 {
using veltoifc_Common::CharSetConverter;
}  // namespace veltoifc_2_21
