#include <string>
#include <vector>

#include "base/quote.h"
#include "base/strings.h"
#include "commands/command_options.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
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

Outcome MultiCmd::list() {
  base::FlagSet flags("list");
  auto options = defineListOptions(flags);
  // The one command whose parsing error gets no line end of its own.
  auto session = beginCommand("list", 0, flags, true, "");
  if (!session) return std::unexpected(session.error());
  auto read = getDeploySummaries(*session);
  if (!read) return std::unexpected(read.error());
  auto& summaries = *read;
  if (!summaries) {
    ui->Say("%s", {FailureColor("FAILED")});
    return std::unexpected(summaries.error());
  }
  if (options->quiet) {
    for (const auto& ds : *summaries) ui->Say("%s", {base::terminalSafe(ds.Id)});
    return base::ok();
  }
  ui->Say("%s", {SuccessColor("OK")});
  ui->Say("");
  std::vector<const model::DeploySummary*> shown;
  for (const auto& ds : *summaries) {
    if (options->all || ds.Status != "COMPLETED") shown.push_back(&ds);
  }
  if (shown.empty()) {
    ui->Say("No deployments found");
    return base::ok();
  }
  auto table = ui->Table(listHeaders());
  for (const auto* ds : shown) table->Add(listRow(*this, *ds));
  table->Print();
  return base::ok();
}

}  // namespace commands
