#include <string>
#include <vector>

#include "base/rfc3339.h"
#include "commands/command_options.h"
#include "commands/list_reading.h"
#include "commands/list_row.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "terminal/cell_rows.h"

namespace commands {
namespace {

std::vector<std::string> listHeaders() {
  return {i18n::T("label"),          i18n::T("id"),    i18n::T("status"),         i18n::T("start group"),
          i18n::T("successor group"), i18n::T("phase"), i18n::T("time remaining"), i18n::T("routes")};
}

}  // namespace

// What the list keeps of a deployment: whether it is completed, and its
// row (its id alone in the quiet form); the summary itself is let go as
// soon as it is read. A repeated key's later row replaces the earlier one.
struct ListEntry {
  size_t row = 0;
  bool completed = false;
};

Outcome MultiCmd::list() {
  base::FlagSet flags("list");
  auto options = defineListOptions(flags);
  // The one command whose parsing error gets no line end of its own.
  auto session = beginCommand("list", 0, flags, true, "");
  if (!session) return std::unexpected(session.error());
  const bool quiet = options->quiet;
  terminal::CellRows rows;
  const base::Time now = base::now();
  KeyedSummaries<ListEntry> entries([&](model::DeploySummary&& ds) {
    ListEntry entry{rows.addRow(), ds.Status == "COMPLETED"};
    if (quiet) {
      addSafeCell(rows, ds.Id);
    } else {
      addListRow(rows, ds, now);
    }
    return entry;
  });
  auto read = getDeploySummaries(*session, entries);
  if (!read) return std::unexpected(read.error());
  if (!*read) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(read->error());
  }
  if (quiet) {
    for (const auto& entry : entries.kept()) ui->Say("%s", {std::string(rows.cell(entry.row, 0))});
    return base::ok();
  }
  ui->Say("%s", {SuccessColor("OK")});
  ui->Say("");
  auto table = ui->Table(listHeaders());
  std::vector<size_t> shown;
  for (const auto& entry : entries.kept()) {
    if (options->all || !entry.completed) shown.push_back(entry.row);
  }
  if (shown.empty()) {
    ui->Say("No deployments found");
    return base::ok();
  }
  table->Add(std::move(rows), shown);
  table->Print();
  return base::ok();
}

}  // namespace commands
