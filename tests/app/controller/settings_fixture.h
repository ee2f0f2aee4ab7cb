#pragma once
// A controller as the GUI start leaves it for the settings handlers: a real engine (index file
// and worker processes) and the settings jobs, in the per-user folders of the test's home.
#include <gtest/gtest.h>

#include <utility>

#include "app/controller/context.h"
#include "app/controller/settings_window.h"
#include "core/config/app_folders.h"
#include "core/config/settings.h"
#include "core/engine/engine.h"

namespace vorn::testing {

inline ::testing::AssertionResult attach_engine_and_settings(app::Controller& controller,
                                                             const config::AppFolders& folders,
                                                             const config::AppSettings& settings) {
  vorn::engine::EngineOptions options;
  options.index_path = config::get_index_db_path(folders);
  options.models_dir = config::get_models_dir(folders);
  options.worker_exe = VORN_EXE_PATH;
  options.settings = settings;
  auto opened = vorn::engine::Engine::open(options);
  if (!opened) return ::testing::AssertionFailure() << opened.error().message;
  controller.set_folders(folders);
  controller.attach_engine(std::move(*opened));
  controller.attach_settings_jobs(
      app::make_settings_jobs(controller, *controller.engine(), folders, settings));
  return ::testing::AssertionSuccess();
}

}  // namespace vorn::testing
