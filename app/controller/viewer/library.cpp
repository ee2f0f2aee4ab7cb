#include "app/controller/viewer/library.h"

#include <cstdlib>
#include <utility>

#include "core/db/paths.h"
#include "core/platform/path_key.h"
#include "core/text/text_functions.h"

namespace vorn::app {

std::string display_folder(const std::filesystem::path& folder,
                           const std::optional<std::filesystem::path>& home) {
  std::filesystem::path rest = folder;
  if (home && !home->empty()) {
    auto [home_end, folder_it] =
        std::mismatch(home->begin(), home->end(), folder.begin(), folder.end());
    // A trailing separator in the home folder leaves one empty component behind.
    if (home_end != home->end() && home_end->empty() && std::next(home_end) == home->end()) {
      home_end = home->end();
    }
    if (home_end == home->end()) {
      rest.clear();
      for (auto it = folder_it; it != folder.end(); ++it) rest /= *it;
    }
  }
  std::string text;
  for (const auto& part : rest) {
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (!text.empty()) text += " \u203A ";
    text += db::path_display_text(part);
  }
  return text.empty() ? "Home" : text;
}

std::optional<std::filesystem::path> find_home_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home);
}

LibraryRowData make_library_row(const std::filesystem::path& path, bool favourite,
                                const std::optional<std::filesystem::path>& home) {
  LibraryRowData row;
  // Shown only: the path below stays the true one, for opening and copying.
  row.name = QString::fromStdString(text::blank_control_chars(db::path_file_name_text(path)));
  row.folder =
      QString::fromStdString(text::blank_control_chars(display_folder(path.parent_path(), home)));
  row.path = QString::fromStdString(db::path_display_text(path));
  row.favourite = favourite;
  return row;
}

std::vector<LibraryRowData> build_library_rows(const std::vector<std::filesystem::path>& paths,
                                               const std::vector<std::filesystem::path>& favourites,
                                               const std::optional<std::filesystem::path>& home) {
  std::unordered_set<std::string> favourite_keys;
  favourite_keys.reserve(favourites.size());
  for (const auto& path : favourites) favourite_keys.insert(platform::make_path_key(path).key);
  std::vector<LibraryRowData> rows;
  rows.reserve(paths.size());
  for (const auto& path : paths) {
    rows.push_back(
        make_library_row(path, favourite_keys.contains(platform::make_path_key(path).key), home));
  }
  return rows;
}

LibraryRowData LibraryRowList::operator[](std::size_t index) const {
  if (index >= size()) return {};
  return make_library_row((*paths_)[index], true, home_);
}

std::vector<LibraryRowData> LibraryRowList::all() const {
  std::vector<LibraryRowData> rows;
  rows.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) rows.push_back((*this)[i]);
  return rows;
}

LibraryBook::LibraryBook(config::Library library, Saver saver,
                         std::function<void(std::function<void()>)> spawn)
    : library_(std::move(library)),
      saves_(std::move(saver), std::move(spawn), "failed to save library") {}

config::Library LibraryBook::snapshot() const {
  std::lock_guard lock(mutex_);
  return library_;
}

void LibraryBook::save_locked() { saves_.save(library_); }

void LibraryBook::save_if_due() {
  std::lock_guard lock(mutex_);
  saves_.save_if_due(library_);
}

void LibraryBook::save_again_if_failed() {
  std::lock_guard lock(mutex_);
  saves_.save_again_if_failed(library_);
}

bool LibraryBook::note_recent(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (!config::note_recent_pdf(library_.history, path)) return false;
  save_locked();
  return true;
}

bool LibraryBook::remove_recent(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (!config::remove_recent_pdf(library_, path)) return false;
  save_locked();
  return true;
}

bool LibraryBook::clear_history() {
  std::lock_guard lock(mutex_);
  if (library_.history.empty()) return false;
  library_.history.clear();
  save_locked();
  return true;
}

bool LibraryBook::toggle_favourite(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  const bool now = config::toggle_favourite(library_, path);
  if (favourite_keys_) {
    const std::string key = platform::make_path_key(path).key;
    if (now) {
      favourite_keys_->insert(key);
    } else {
      favourite_keys_->erase(key);
    }
  }
  favourites_changed_locked();
  save_locked();
  return now;
}

void LibraryBook::favourites_changed_locked() {
  favourites_shown_.reset();
  ++favourites_revision_;
}

const std::unordered_set<std::string>& LibraryBook::favourite_keys_locked() const {
  if (!favourite_keys_) {
    favourite_keys_.emplace();
    favourite_keys_->reserve(library_.favourites.size());
    for (const auto& favourite : library_.favourites) {
      favourite_keys_->insert(platform::make_path_key(favourite).key);
    }
  }
  return *favourite_keys_;
}

bool LibraryBook::is_favourite(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  return favourite_keys_locked().contains(platform::make_path_key(path).key);
}

std::filesystem::path LibraryBook::listed_path(const std::string& text) const {
  std::lock_guard lock(mutex_);
  for (const auto* list : {&library_.history, &library_.favourites}) {
    for (const auto& path : *list) {
      if (path.native() != text && db::path_display_text(path) == text) return path;
    }
  }
  return std::filesystem::path(text);
}

std::vector<LibraryRowData> LibraryBook::history_rows(
    const std::optional<std::filesystem::path>& home) const {
  std::lock_guard lock(mutex_);
  const auto& keys = favourite_keys_locked();
  std::vector<LibraryRowData> rows;
  rows.reserve(library_.history.size());
  for (const auto& path : library_.history) {
    rows.push_back(make_library_row(path, keys.contains(platform::make_path_key(path).key), home));
  }
  return rows;
}

LibraryRowList LibraryBook::favourite_rows(const std::optional<std::filesystem::path>& home) const {
  std::lock_guard lock(mutex_);
  if (!favourites_shown_) {
    favourites_shown_ =
        std::make_shared<const std::vector<std::filesystem::path>>(library_.favourites);
  }
  return LibraryRowList(favourites_shown_, home, favourites_revision_);
}

}  // namespace vorn::app
