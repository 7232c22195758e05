#include <string>
#include <vector>

#include "base/quote.h"
#include "base/strings.h"
#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "commands/summaries.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "render/labels.h"
#include "render/time_text.h"

namespace commands {
namespace {

std::vector<std::string> listHeaders() {
  return {i18n::T("label"),          i18n::T("id"),    i18n::T("status"),         i18n::T("start group"),
          i18n::T("successor group"), i18n::T("phase"), i18n::T("time remaining"), i18n::T("routes")};
}

std::vector<std::string> listRow(const MultiCmd& cmd, const model::DeploySummary& ds) {
  return {base::terminalSafe(ds.Label),
          cmd.EntityNameColor(base::terminalSafe(ds.Id)),
          render::ColoredDeploySummaryStatus(ds),
          render::DeploySummaryGroupLabel(ds.GroupA, ds) + " " + render::SummarySizeIndicator(ds.GroupA),
          render::DeploySummaryGroupLabel(ds.GroupB, ds) + " " + render::SummarySizeIndicator(ds.GroupB),
          render::PhaseLabel(ds),
          render::GetTimeRemainingMessage2(ds),
          base::terminalSafe(base::join(ds.Routes, ","))};
}

}  // namespace

// What the list keeps of a deployment: its id, whether it is completed,
// and its row; the summary itself is let go as soon as it is read.
struct ListEntry {
  std::string id;
  bool completed = false;
  std::vector<std::string> row;
};

Outcome MultiCmd::list() {
  base::FlagSet flags("list");
  auto options = defineListOptions(flags);
  // The one command whose parsing error gets no line end of its own.
  auto session = beginCommand("list", 0, flags, true, "");
  if (!session) return std::unexpected(session.error());
  const bool quiet = options->quiet;
  KeyedSummaries<ListEntry> entries([&](model::DeploySummary&& ds) {
    ListEntry entry{base::terminalSafe(ds.Id), ds.Status == "COMPLETED", {}};
    if (!quiet) entry.row = listRow(*this, ds);
    return entry;
  });
  auto read = getDeploySummaries(*session, entries);
  if (!read) return std::unexpected(read.error());
  if (!*read) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(read->error());
  }
  if (quiet) {
    for (const auto& entry : entries.kept()) ui->Say("%s", {entry.id});
    return base::ok();
  }
  ui->Say("%s", {SuccessColor("OK")});
  ui->Say("");
  auto table = ui->Table(listHeaders());
  bool any = false;
  for (auto& entry : entries.kept()) {
    if (!options->all && entry.completed) continue;
    table->Add(std::move(entry.row));
    any = true;
  }
  if (!any) {
    ui->Say("No deployments found");
    return base::ok();
  }
  table->Print();
  return base::ok();
}

}  // namespace commands
