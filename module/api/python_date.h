// A Python date-time as the calendar fields the engine takes, which are UTC.
#pragma once

#include <pybind11/pybind11.h>

#include "module/transfer/velto_io_handler_base.h"

namespace rezezez_ado {

// The attributes year to second of a date-like object, each cast to int by the binding layer (a
// missing one raises the interpreter's error). An aware datetime.datetime is moved to its UTC
// instant first; a naive one is taken as UTC already.
CalendarDate utc_calendar_date(const pybind11::handle& date);

}  // namespace rezezez_ado
