#include "commands/list_row.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/quote.h"
#include "render/labels.h"
#include "render/time_text.h"
#include "terminal/color.h"

namespace commands {
namespace {

void addGroupCell(terminal::CellRows& rows, const model::GroupSummary& group, const model::DeploySummary& ds) {
  std::string& cell = rows.open();
  render::AppendDeploySummaryGroupLabel(cell, group, ds);
  cell += ' ';
  cell += render::SummarySizeIndicator(group);
  rows.close();
}

void addIdCell(terminal::CellRows& rows, std::string_view id) {
  if (base::isTerminalSafe(id)) {
    rows.addCell(terminal::EntityNameColor(id));
  } else {
    rows.addCell(terminal::EntityNameColor(base::terminalSafe(id)));
  }
}

void addRoutesCell(terminal::CellRows& rows, const std::vector<std::string>& routes) {
  std::string& text = rows.open();
  const size_t start = text.size();
  for (size_t i = 0; i < routes.size(); ++i) {
    if (i > 0) text += ',';
    text += routes[i];
  }
  const std::string_view joined = std::string_view(text).substr(start);
  if (!base::isTerminalSafe(joined)) {
    std::string safe = base::terminalSafe(joined);
    text.resize(start);
    text += safe;
  }
  rows.close();
}

}  // namespace

void addSafeCell(terminal::CellRows& rows, std::string_view text) {
  if (base::isTerminalSafe(text)) {
    rows.addCell(text);
  } else {
    rows.addCell(base::terminalSafe(text));
  }
}

void addListRow(terminal::CellRows& rows, const model::DeploySummary& ds, const base::Time& now) {
  addSafeCell(rows, ds.Label);
  addIdCell(rows, ds.Id);
  rows.addCell(render::ColoredDeploySummaryStatus(ds));
  addGroupCell(rows, ds.GroupA, ds);
  addGroupCell(rows, ds.GroupB, ds);
  rows.addCell(render::PhaseLabel(ds));
  rows.addCell(render::GetTimeRemainingMessage2(ds, now));
  addRoutesCell(rows, ds.Routes);
}

}  // namespace commands
