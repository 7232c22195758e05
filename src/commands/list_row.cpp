/*
 * Fills the row that the caller has already opened, cell by cell, in the order of the list's
 * headers; a cell added or moved here needs the same change there. Text is escaped only where it
 * needs to be.
 */
#include "commands/list_row.h"

#include <string>
#include <string_view>

#include "base/quote.h"
#include "base/strings.h"
#include "render/labels.h"
#include "render/time_text.h"
#include "terminal/color.h"

namespace commands {
namespace {

void addGroupCell(terminal::CellRows& rows, const model::GroupSummary& group, const model::DeploySummary& ds) {
  // Label and size are appended to the cell itself, between open() and close(), so the joined text
  // is not built apart and copied.
  std::string& cell = rows.open();
  render::AppendDeploySummaryGroupLabel(cell, group, ds);
  cell += ' ';
  cell += render::SummarySizeIndicator(group);
  rows.close();
}

}  // namespace

void addSafeCell(terminal::CellRows& rows, std::string_view text) {
  if (base::isLineSafe(text)) {
    rows.addCell(text);
  } else {
    rows.addCell(base::lineSafe(text));
  }
}

void addListRow(terminal::CellRows& rows, const model::DeploySummary& ds, const base::Time& now) {
  addSafeCell(rows, ds.Label);
  // Escaping comes before colouring; the other way round, the colour's own control codes would be
  // escaped too.
  rows.addCell(terminal::EntityNameColor(base::lineSafe(ds.Id)));
  rows.addCell(render::ColoredDeploySummaryStatus(ds));
  addGroupCell(rows, ds.GroupA, ds);
  addGroupCell(rows, ds.GroupB, ds);
  rows.addCell(render::PhaseLabel(ds));
  rows.addCell(render::GetTimeRemainingMessage2(ds, now));
  addSafeCell(rows, base::join(ds.Routes, ","));
}

}  // namespace commands
