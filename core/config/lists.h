#pragma once
// The small lists that survive a restart: recent searches ("history.json"), recently opened
// and favourite PDFs ("library.json") and pinned pages ("pins.json"), with the edits the
// controller applies to them. The edits work in memory; the caller saves afterwards.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_folders.h"
#include "core/error.h"

namespace vorn::config {

inline constexpr std::string_view kHistoryFileName = "history.json";
inline constexpr std::string_view kLibraryFileName = "library.json";
inline constexpr std::string_view kPinsFileName = "pins.json";

inline constexpr std::size_t kRecentSearchLimit = 5;
inline constexpr std::size_t kRecentPdfLimit = 100;
inline constexpr std::size_t kPinLimit = 8;

struct SearchHistory {
  std::vector<std::string> patterns;  // newest first
  std::vector<std::string> folders;
  friend bool operator==(const SearchHistory&, const SearchHistory&) = default;
};

struct Library {
  std::vector<std::filesystem::path> history;     // most recently opened first
  std::vector<std::filesystem::path> favourites;  // most recently added first
  friend bool operator==(const Library&, const Library&) = default;
};

struct PinRef {
  std::filesystem::path path;
  std::uint32_t page = 0;
  std::string label;
  friend bool operator==(const PinRef&, const PinRef&) = default;
};

struct PinnedPages {
  std::vector<PinRef> pins;  // strip order
  friend bool operator==(const PinnedPages&, const PinnedPages&) = default;
};

Result<SearchHistory> parse_search_history(std::string_view json);
Result<Library> parse_library(std::string_view json);
Result<PinnedPages> parse_pins(std::string_view json);

// The loaders keep the recent lists within their limits (see keep_recent_searches); the
// favourites have none. Paths that name no file (can_name_a_file) are left out of the library. Of
// the pins only the first kPinLimit are read: the entries after them are never taken into the
// record (nor checked).
SearchHistory load_search_history(const AppFolders& folders);
Result<void> save_search_history(const AppFolders& folders, const SearchHistory& history);
Library load_library(const AppFolders& folders);
Result<void> save_library(const AppFolders& folders, const Library& library);
PinnedPages load_pins(const AppFolders& folders);
Result<void> save_pins(const AppFolders& folders, const PinnedPages& pins);

// What the list edits would have kept of a list read from a file, whatever its length: the first
// five distinct non-blank searches (trimmed), and the first hundred PDFs of distinct path keys.
// The loaders apply them, so a file written by hand or by another program cannot make the lists
// longer than the window ever shows them.
void keep_recent_searches(std::vector<std::string>& patterns);
void keep_recent_pdfs(std::vector<std::filesystem::path>& history);

// Puts the trimmed text first, without other copies of it, keeping at most five entries.
// A text of only white space changes nothing.
void push_recent_search(std::vector<std::string>& patterns, std::string_view text);

// Removes `path` (every entry with its path key) from the favourites and returns false, or
// adds it at the front and returns true.
bool toggle_favourite(Library& library, const std::filesystem::path& path);

// Removes every entry with the path key of `path` from the recently opened PDFs; true when
// one was removed.
bool remove_recent_pdf(Library& library, const std::filesystem::path& path);

// Records `path` as the most recently opened PDF, keeping at most 100; false when it was
// already first and nothing changed.
bool note_recent_pdf(std::vector<std::filesystem::path>& history,
                     const std::filesystem::path& path);

// Whether two paths have the same path key.
bool check_same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a path read from a file can name a file at all: one that holds a NUL names none (the
// system would read it only up to the NUL: another file). The loaders leave such entries out.
bool can_name_a_file(const std::filesystem::path& path);

}  // namespace vorn::config
