// The first-run handlers: ticking a candidate folder, and finishing, which stores every choice in
// one settings job, closes the panel and starts indexing the chosen folders.
#include <QString>
#include <algorithm>
#include <vector>

#include "app/controller/context.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/update.h"
#include "core/engine/engine.h"

namespace vorn::app {

namespace {

void check_onboarding_folder(Controller& c, int index, bool checked) {
  CandidateFolderModel& model = *c.state().checked_folders();
  QList<CandidateFolder> rows = model.rows();
  if (index >= 0 && index < rows.size()) rows[index].checked = checked;
  model.set_rows(rows);
  c.state().set_checked_folder_count(static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.checked; })));
}

void finish_onboarding(Controller& c) {
  WindowState& s = c.state();
  std::vector<OnboardingFolder> rows;
  for (const CandidateFolder& row : s.checked_folders()->rows()) {
    rows.push_back({std::filesystem::path(row.path.toStdString()), row.checked});
  }
  const auto roots = choose_onboarding_roots(rows, c.settings_jobs()->snapshot()->roots);
  const int profile = s.search_profile_choice();
  // The search takes the profile from its own handler, which stores it as well.
  c.bridge().set_search_profile(profile);
  const config::AppSettings stored = c.settings_jobs()->apply(settings_edit::onboarding(
      roots, s.meaning_opt_in(), s.check_updates_mirror(), search_profile_from_int(profile)));
  s.set_semantic_enabled_mirror(stored.semantic_enabled);
  follow_meaning_setting(c, stored.semantic_enabled, /*rerun=*/false);
  s.set_onboarding_visible(false);
  s.set_indexed_folders(folder_rows(stored.roots));
  c.engine()->request_rescan();
  // The first run is complete: the quiet release check that start-up skipped until now.
  if (stored.check_updates) spawn_update_check(c, false);
}

}  // namespace

void install_onboarding_callbacks(Controller& c) {
  WindowBridge& b = c.bridge();
  b.on_check_onboarding_folder(
      [&c](int index, bool checked) { check_onboarding_folder(c, index, checked); });
  b.on_finish_onboarding(when_attached(c, &finish_onboarding));
}

}  // namespace vorn::app
