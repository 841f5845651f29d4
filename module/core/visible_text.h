// Bytes quoted in a message, shown so that nothing in them cuts or hides the message.
#pragma once

#include <string>
#include <string_view>

namespace rezezez_ado {

// `bytes` with each NUL written as \x00 and each byte that is not part of well-formed UTF-8 as
// \xNN (two lower-case hex digits); everything else as it is. A message holding a NUL would end
// there on its way to Python, and one holding invalid UTF-8 would lose the bytes it is about.
std::string visible_text(std::string_view bytes);

// `text` with each NUL written as \x00 and every other byte as it is, for a whole message whose
// other bytes its reader decodes in its own way.
std::string visible_nuls(std::string text);

}  // namespace rezezez_ado
