// The 3.14 build (libvelto3.dll): string entry points as "A" (char) and "W" (wchar_t), every
// other one under its plain name.
#include "exports/call_guard.h"
#include "exports/select.h"
#include "exports/version_info.h"

namespace standin::exports {

namespace narrow_forms {
using C = char;
// Every string row is defined twice: here with char under the A suffix, and in the next pass with
// wchar_t under W. The plain macro is emptied so that non-string rows come only from the third
// pass.
#define VELTO_EP_AW(result, name, params, args) \
  STANDIN_DEFINE_EXPORT(name##A, kA, result, name, params, ::standin::name<C>, args)
#define VELTO_EP(result, name, params, args)
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
}  // namespace narrow_forms

namespace wide_forms {
using C = wchar_t;
#define VELTO_EP_AW(result, name, params, args) \
  STANDIN_DEFINE_EXPORT(name##W, kW, result, name, params, ::standin::name<C>, args)
#define VELTO_EP(result, name, params, args)
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
}  // namespace wide_forms

namespace plain_forms {
// String rows are emptied here because the A and W passes already defined them. The row marked in
// select.h as the sibling library's is also left out.
#define VELTO_EP_AW(result, name, params, args)
#define VELTO_EP(result, name, params, args)    \
  STANDIN_UNLESS_LISTED(STANDIN_SIBLING_, name) \
  (STANDIN_DEFINE_EXPORT(name, kPlain, result, name, params, ::standin::name, args))
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
}  // namespace plain_forms

namespace {

// Each string row adds two names, A before W; each other row adds one, except the sibling
// library's row.
constexpr ExportedName kExports[] = {
#define VELTO_EP_AW(result, name, params, args) \
  STANDIN_EXPORTED_NAME(name##A, kA, name) STANDIN_EXPORTED_NAME(name##W, kW, name)
#define VELTO_EP(result, name, params, args) \
  STANDIN_UNLESS_LISTED(STANDIN_SIBLING_, name)(STANDIN_EXPORTED_NAME(name, kPlain, name))
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
};
// 53 × 2 + 92 = 198, so a row added to the table or moved between the string and plain lists
// changes the count and stops the build.
static_assert(std::size(kExports) == 198, "53 string entry points in two forms and 92 plain ones");

STANDIN_VERSION_SECTION(STANDIN_VERSION_PAIR("FileDescription", STANDIN_FILE_DESCRIPTION)
                            STANDIN_VERSION_PAIR("ProductVersion", STANDIN_PRODUCT_VERSION));

STANDIN_BUILD_VERSION(3, 14, 0, 0)

}  // namespace

std::span<const ExportedName> buildExports() { return kExports; }

}  // namespace standin::exports
