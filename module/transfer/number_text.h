// Number texts as tables hold them (UTF-8 bytes), converted the way string_to_double and
// string_to_int convert wide text, with one rule more: a text holding bytes that are not
// well-formed UTF-8 is no number. Dropping them, as texts lose them elsewhere, would join what they
// separate: "1\xff5" would be read as 15.
#pragma once

#include <string>
#include <string_view>

namespace rezezez_ado {

// The number of `utf8`; `wide` is a buffer the caller keeps from text to text. A text that is no
// number throws std::runtime_error "String value '<text>' contains invalid characters for
// conversion to double" ("... to int"); for one holding invalid bytes the text is shown by
// visible_text (each such byte as \xNN).
double utf8_to_double(std::string_view utf8, std::wstring& wide);
int utf8_to_int(std::string_view utf8, std::wstring& wide);

}  // namespace rezezez_ado
