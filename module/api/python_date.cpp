#include "module/api/python_date.h"

#include "module/api/transfer_options.h"

namespace py = pybind11;

namespace rezezez_ado {

CalendarDate utc_calendar_date(const py::handle& date) {
  auto instant = py::reinterpret_borrow<py::object>(date);
  if (is_datetime(date)) {
    // Shifting by the offset keeps the zone but gives the UTC instant's fields, which is all
    // that is read below.
    const py::object offset = date.attr("utcoffset")();
    if (!offset.is_none()) instant = instant - offset;
  }
  return CalendarDate{instant.attr("year").cast<int>(),   instant.attr("month").cast<int>(),
                      instant.attr("day").cast<int>(),    instant.attr("hour").cast<int>(),
                      instant.attr("minute").cast<int>(), instant.attr("second").cast<int>()};
}

}  // namespace rezezez_ado
