#pragma once
// History (the PDFs opened last, newest first, at most 100) and favourites (starred PDFs,
// newest first), kept in library.json, and the rows the window lists them with. Paths are the
// same entry when their path keys are equal.
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/controller/qt/rows.h"
#include "app/controller/viewer/pins.h"
#include "core/config/lists.h"

namespace vorn::app {

// The folder as " › "-joined components, relative to `home` when inside it ("Home" for home).
std::string display_folder(const std::filesystem::path& folder,
                           const std::optional<std::filesystem::path>& home);
std::optional<std::filesystem::path> find_home_folder();

LibraryRowData make_library_row(const std::filesystem::path& path, bool favourite,
                                const std::optional<std::filesystem::path>& home);

// One row per path in list order; `favourite` from the favourites' path keys.
std::vector<LibraryRowData> build_library_rows(const std::vector<std::filesystem::path>& paths,
                                               const std::vector<std::filesystem::path>& favourites,
                                               const std::optional<std::filesystem::path>& home);

// The rows of the favourites, which have no limit: each row is made only when a view asks for
// it, from a snapshot of the list that later changes leave alone.
class LibraryRowList {
 public:
  LibraryRowList() = default;
  LibraryRowList(std::shared_ptr<const std::vector<std::filesystem::path>> paths,
                 std::optional<std::filesystem::path> home, std::uint64_t revision)
      : paths_(std::move(paths)), home_(std::move(home)), revision_(revision) {}

  std::size_t size() const { return paths_ ? paths_->size() : 0; }
  LibraryRowData operator[](std::size_t index) const;
  std::vector<LibraryRowData> all() const;
  // Changes whenever the list does, so a view can tell a new list from the one it shows.
  std::uint64_t revision() const { return revision_; }

 private:
  std::shared_ptr<const std::vector<std::filesystem::path>> paths_;
  std::optional<std::filesystem::path> home_;
  std::uint64_t revision_ = 0;
};

class LibraryBook {
 public:
  using Saver = OrderedSaves<config::Library>::Saver;
  LibraryBook(config::Library library, Saver saver,
              std::function<void(std::function<void()>)> spawn);

  config::Library snapshot() const;
  // Each returns whether the lists changed; a change is saved in the background.
  bool note_recent(const std::filesystem::path& path);
  bool remove_recent(const std::filesystem::path& path);
  bool clear_history();
  // The new state: true when the path is now a favourite.
  bool toggle_favourite(const std::filesystem::path& path);
  bool is_favourite(const std::filesystem::path& path) const;
  // The path of the history or favourite entry a row shows as `text`. A row holds its path as
  // text, where a name that is not valid UTF-8 shows U+FFFD and so names no file: the entry
  // listed under that text is the file meant. Any other text is the path itself.
  std::filesystem::path listed_path(const std::string& text) const;

  std::vector<LibraryRowData> history_rows(const std::optional<std::filesystem::path>& home) const;
  LibraryRowList favourite_rows(const std::optional<std::filesystem::path>& home) const;

  void wait_for_saves() { saves_.wait(); }
  // At quit: writes the lists when a change has not reached the file (a failed save).
  void save_if_due();
  // Saves the lists again in the background when the last save failed.
  void save_again_if_failed();

 private:
  void save_locked();
  // The favourites' path keys, made at the first question rather than at the load.
  const std::unordered_set<std::string>& favourite_keys_locked() const;
  void favourites_changed_locked();

  mutable std::mutex mutex_;
  config::Library library_;
  mutable std::optional<std::unordered_set<std::string>> favourite_keys_;
  mutable std::shared_ptr<const std::vector<std::filesystem::path>> favourites_shown_;
  std::uint64_t favourites_revision_ = 1;
  OrderedSaves<config::Library> saves_;
};

}  // namespace vorn::app
