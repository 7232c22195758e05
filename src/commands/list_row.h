#pragma once
// The list's row of one deployment: label, id, status, both groups, phase,
// time remaining and routes, with the service's text made safe for a
// terminal.

#include <string_view>

#include "base/rfc3339.h"
#include "model/deployment.h"
#include "terminal/cell_rows.h"

namespace commands {

// Adds `text` as a cell of the open row, escaped where it would drive the
// terminal or break the row (base::lineSafe).
void addSafeCell(terminal::CellRows& rows, std::string_view text);

// Adds the cells of the row to the row `rows` has open; the time remaining
// is counted to `now`.
void addListRow(terminal::CellRows& rows, const model::DeploySummary& ds, const base::Time& now);

}  // namespace commands
