#include <memory>
#include <string>
#include <vector>

#include "base/rfc3339.h"
#include "commands/command_catalog.h"
#include "commands/list_reading.h"
#include "commands/list_row.h"
#include "commands/option_pairs.h"
#include "commands/parse_flagset.h"
#include "commands/registry.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "terminal/cell_rows.h"
#include "terminal/color.h"

namespace commands {
namespace {

std::vector<std::string> listHeaders() {
  return {i18n::T("label"),          i18n::T("id"),    i18n::T("status"),         i18n::T("start group"),
          i18n::T("successor group"), i18n::T("phase"), i18n::T("time remaining"), i18n::T("routes")};
}

// What the list keeps of a deployment: whether it is completed, and its
// row (its id alone in the quiet form); the summary itself is let go as
// soon as it is read. A repeated key's later row replaces the earlier one.
struct ListEntry {
  size_t row = 0;
  bool completed = false;
};

struct ListOptions {
  bool quiet = false;
  bool all = true;
};

std::unique_ptr<ListOptions> defineListOptions(base::FlagSet& flags) {
  auto o = std::make_unique<ListOptions>();
  both(flags, &o->quiet, "quiet", "q", false, quietHelp());
  both(flags, &o->all, "all", "a", true, "Show all deployments, including the completed ones.");
  return o;
}

Outcome list(CommandTask& cmd, const Session& session, const ListOptions& options) {
  const bool quiet = options.quiet;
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
  auto read = cmd.getDeploySummaries(session, entries);
  if (!read) return std::unexpected(read.error());
  if (!*read) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    return std::unexpected(read->error());
  }
  if (quiet) {
    for (const auto& entry : entries.kept()) cmd.ui().Say("%s", {std::string(rows.cell(entry.row, 0))});
    return base::ok();
  }
  cmd.ui().Say("%s", {terminal::SuccessColor("OK")});
  cmd.ui().Say("");
  auto table = cmd.ui().Table(listHeaders());
  std::vector<size_t> shown;
  for (const auto& entry : entries.kept()) {
    if (options.all || !entry.completed) shown.push_back(entry.row);
  }
  if (shown.empty()) {
    cmd.ui().Say("No deployments found");
    return base::ok();
  }
  table->Add(std::move(rows), shown);
  table->Print();
  return base::ok();
}


}  // namespace

// The one command whose parsing error gets no line end of its own.
CommandEntry listCommand() {
  return makeCommand({"", "list", "", "Shows all active deployments in a Corvala space.", "  corvala sorvane list",
                      [] {
                        std::vector<plugin::Flag> flags{{"-quiet, -q", "Suppresses most output", false},
                                                        {"-all, -a", "Shows all deployments, including the completed ones.", false}};
                        for (auto& shared : sharedHelpFlags()) flags.push_back(std::move(shared));
                        return flags;
                      }()},
                     {.positionalArgs = 0, .parseErrorEnd = ""}, defineListOptions, list);
}

}  // namespace commands
