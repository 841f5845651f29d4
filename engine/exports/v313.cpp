// The 3.13 builds (libvelto.dll): every entry point under its plain name, with wide strings in
// the Unicode build (STANDIN_V313_UNICODE 1) and narrow ones in the ASCII build (0).
#include "exports/call_guard.h"
#include "exports/select.h"
#include "exports/version_info.h"

#ifndef STANDIN_V313_UNICODE
#error "STANDIN_V313_UNICODE must be 0 or 1"
#endif

namespace standin::exports {

namespace plain_forms {
#if STANDIN_V313_UNICODE
using C = wchar_t;
#else
using C = char;
#endif
#define VELTO_EP_AW(result, name, params, args) \
  STANDIN_DEFINE_EXPORT(name, kPlain, result, name, params, ::standin::name<C>, args)
#define VELTO_EP(result, name, params, args)    \
  STANDIN_UNLESS_LISTED(STANDIN_SIBLING_, name) \
  (STANDIN_DEFINE_EXPORT(name, kPlain, result, name, params, ::standin::name, args))
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
}  // namespace plain_forms

namespace {

constexpr ExportedName kExports[] = {
#define VELTO_EP_AW(result, name, params, args) STANDIN_EXPORTED_NAME(name, kPlain, name)
#define VELTO_EP(result, name, params, args) \
  STANDIN_UNLESS_LISTED(STANDIN_SIBLING_, name)(STANDIN_EXPORTED_NAME(name, kPlain, name))
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
};
static_assert(std::size(kExports) == 145, "every entry point but the sibling library's");

STANDIN_VERSION_SECTION(STANDIN_VERSION_PAIR("FileDescription", STANDIN_FILE_DESCRIPTION)
                            STANDIN_VERSION_PAIR("ProductVersion", STANDIN_PRODUCT_VERSION));

STANDIN_BUILD_VERSION(3, 13, 0, 0)

}  // namespace

std::span<const ExportedName> buildExports() { return kExports; }

}  // namespace standin::exports
