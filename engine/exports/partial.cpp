// A 3.14 engine that lacks most entry points (libvelto3.dll without Tidewire.dll beside it):
// binding any other name must fail.
#include "exports/call_guard.h"
#include "exports/select.h"

// Each marker expands to `~, 1`, so STANDIN_WHEN_LISTED takes its KEEP_1 branch for these four
// names; every other row finds no such macro, reads 0 and takes KEEP_0, which drops its tokens.
#define STANDIN_PARTIAL_W_VeltoProjectOpen ~, 1
#define STANDIN_PARTIAL_W_VeltoAPILastError ~, 1
#define STANDIN_PARTIAL_VeltoProjectClose ~, 1
#define STANDIN_PARTIAL_VeltoAttributeType ~, 1

namespace standin::exports {

namespace wide_forms {
using C = wchar_t;
// The two string rows kept here exist only in their W form, because the plain pass below empties
// string rows and no narrow pass exists.
#define VELTO_EP_AW(result, name, params, args) \
  STANDIN_WHEN_LISTED(STANDIN_PARTIAL_W_, name) \
  (STANDIN_DEFINE_EXPORT(name##W, kW, result, name, params, ::standin::name<C>, args))
#define VELTO_EP(result, name, params, args)
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
}  // namespace wide_forms

namespace plain_forms {
#define VELTO_EP_AW(result, name, params, args)
#define VELTO_EP(result, name, params, args)  \
  STANDIN_WHEN_LISTED(STANDIN_PARTIAL_, name) \
  (STANDIN_DEFINE_EXPORT(name, kPlain, result, name, params, ::standin::name, args))
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
}  // namespace plain_forms

namespace {

// Lists the same four names with the same prefixes as the definitions above, so the table and the
// defined exports agree.
constexpr ExportedName kExports[] = {
#define VELTO_EP_AW(result, name, params, args) \
  STANDIN_WHEN_LISTED(STANDIN_PARTIAL_W_, name)(STANDIN_EXPORTED_NAME(name##W, kW, name))
#define VELTO_EP(result, name, params, args) \
  STANDIN_WHEN_LISTED(STANDIN_PARTIAL_, name)(STANDIN_EXPORTED_NAME(name, kPlain, name))
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
};
// A marker that names no row, or a row that moved between the string and plain lists, drops an
// entry and stops the build here.
static_assert(std::size(kExports) == 4, "the four entry points it keeps");

}  // namespace

std::span<const ExportedName> buildExports() { return kExports; }

}  // namespace standin::exports
