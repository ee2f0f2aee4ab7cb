#pragma once
// History (the PDFs opened last, newest first, at most 100) and favourites (starred PDFs,
// newest first), kept in library.json, and the rows the window lists them with. Paths are the
// same entry when their path keys are equal.
#include <QString>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/pins.h"
#include "app/controller/qt/rows.h"
#include "core/config/lists.h"

namespace vorn::app {

// The folder as " › "-joined components, relative to `home` when inside it ("Home" for home).
std::string display_folder(const std::filesystem::path& folder,
                           const std::optional<std::filesystem::path>& home);
std::optional<std::filesystem::path> find_home_folder();

// One row per path in list order; `favourite` from the favourites' path keys.
std::vector<LibraryRowData> build_library_rows(const std::vector<std::filesystem::path>& paths,
                                               const std::vector<std::filesystem::path>& favourites,
                                               const std::optional<std::filesystem::path>& home);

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

  std::vector<LibraryRowData> history_rows(const std::optional<std::filesystem::path>& home) const;
  std::vector<LibraryRowData> favourite_rows(
      const std::optional<std::filesystem::path>& home) const;

  void wait_for_saves() { saves_.wait(); }

 private:
  void save_locked();
  mutable std::mutex mutex_;
  config::Library library_;
  OrderedSaves<config::Library> saves_;
};

}  // namespace vorn::app
