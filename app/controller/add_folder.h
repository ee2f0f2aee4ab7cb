#pragma once
// Adding a folder to the indexed folders (the settings' "Add folder", a dropped folder, the
// first-run flow): the folder list is normalised, the indexer rescans, and a toast says what
// happened.
#include <QList>
#include <QUrl>
#include <filesystem>
#include <string>

#include "core/config/settings.h"

namespace vorn::app {

class Controller;

struct FolderAddition {
  config::AppSettings settings;  // the settings with the folder added
  std::string toast;
};

// The settings after adding `folder`: appended to the roots, which are then normalised (a folder
// another one covers is dropped, the earlier spelling wins). An excluded folder the user now adds
// leaves the excluded list, as does an excluded folder above it: left there, it would keep the
// folder out of the index while the toast says "Indexing".
FolderAddition plan_folder_addition(const config::AppSettings& current,
                                    const std::filesystem::path& folder);

// Applies the addition through the settings jobs, asks for a rescan, shows the toast and
// refreshes the folder lists (and the first-run choices while they show). GUI thread.
void add_index_folder(Controller& controller, const std::filesystem::path& folder);

// What a drop on the window does: a folder is added, a PDF opens in the active pane, anything
// else shows "Drop a folder or PDF file". The file checks run on the blocking pool.
void handle_dropped_urls(Controller& controller, const QList<QUrl>& urls);

}  // namespace vorn::app
