#pragma once
// The types that fields, query parameters, grids and configuration
// parameters share. They live with the data layer so that the grids build
// on it and never the other way round.
#include <cstdint>

#include "platform/rtl/date_time.h"

// The library's extended float: 8 bytes wide, the same representation as a
// double. mftExtended and mftFloat differ only in the number tool that
// formats and parses them (TxfTools or TfTools).
using mextended = double;
static_assert(sizeof(mextended) == 8, "mextended is an 8-byte float");

// The value type of fields, parameters, configuration parameters and
// backup-file field definitions.
enum TMFieldType : std::int32_t {
  mftString = 0,    // 8-bit text
  mftInteger = 1,   // 32-bit signed integer
  mftFloat = 2,     // double
  mftExtended = 3,  // mextended
  mftDateTime = 4,  // TDateTime
};

// How a cell is edited.
enum TMEditStyle : std::int32_t {
  mesStatic = 0,      // no editor
  mesEdit = 1,        // text editor
  mesButton = 2,      // text editor with a push button
  mesUpDown = 3,      // text editor with an up and a down arrow
  mesDrop = 4,        // text editor with a drop-down list
  mesCalendar = 5,    // text editor with a drop-down calendar
  mesRightCheck = 6,  // check box at the right end of the cell
  mesLeftCheck = 7,   // check box at the left end of the cell
};

// Where a cell's contents stand.
enum TMAlignment : std::int32_t {
  maLeftTop = 0,
  maRightBottom = 1,
  maCenter = 2,
};

// The calendar's first day of the week: Monday 0 .. Sunday 6, or the
// locale's.
enum TCalDayOfWeek : std::uint8_t {
  dowMonday = 0,
  dowTuesday = 1,
  dowWednesday = 2,
  dowThursday = 3,
  dowFriday = 4,
  dowSaturday = 5,
  dowSunday = 6,
  dowLocaleDefault = 7,
};

// The settings of a drop-down calendar, prepared by the events of grids,
// fields and configuration parameters. A date of 0 is no bound.
struct TMCalendarData {
  TCalDayOfWeek FirstDayOfWeek = dowLocaleDefault;
  TDateTime Date = 0;
  TDateTime MinDate = 0;
  TDateTime MaxDate = 0;
  bool ShowTodayCircle = false;
  bool ShowToday = false;
  bool WeekNumbers = false;
};
