// UTF-8 texts read from tables into wide text, as the engine takes them, with a quick path for the
// plain ASCII most texts are.
#pragma once

#include <string>
#include <string_view>

namespace rezezez_ado {

// `utf8` into `wide`, a buffer the caller keeps from text to text: plain ASCII byte by byte, which
// is what utf8_to_wstring gives for it, without that conversion's cost; anything else through it
// (invalid bytes dropped). True when the text was plain ASCII.
bool widen_utf8(std::string_view utf8, std::wstring& wide);

}  // namespace rezezez_ado
