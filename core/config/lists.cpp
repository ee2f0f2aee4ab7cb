#include "core/config/lists.h"

#include <algorithm>

#include "core/config/json_file.h"
#include "core/config/json_record.h"
#include "core/platform/path_key.h"
#include "core/unicode/unicode.h"

namespace vorn::config {
namespace fs = std::filesystem;

namespace {

Json write_paths(const std::vector<fs::path>& paths) { return write_path_list(paths); }
Json write_u32(const std::uint32_t& number) { return Json(number); }

Result<fs::path> read_path(const Json& value, std::string_view key) {
  auto text = read_string(value, key);
  if (!text) return std::unexpected(text.error());
  return fs::path(std::move(*text));
}

const std::vector<RecordField<SearchHistory>>& history_fields() {
  static const std::vector<RecordField<SearchHistory>> fields = {
      member_field("patterns", true, &SearchHistory::patterns, read_string_list, write_text_list),
      member_field("folders", true, &SearchHistory::folders, read_string_list, write_text_list)};
  return fields;
}

const std::vector<RecordField<Library>>& library_fields() {
  static const std::vector<RecordField<Library>> fields = {
      member_field("history", false, &Library::history, read_path_list, write_paths),
      member_field("favourites", false, &Library::favourites, read_path_list, write_paths)};
  return fields;
}

const std::vector<RecordField<PinRef>>& pin_fields() {
  static const std::vector<RecordField<PinRef>> fields = {
      member_field("path", true, &PinRef::path, read_path, write_path),
      member_field("page", true, &PinRef::page, read_u32, write_u32),
      member_field("label", true, &PinRef::label, read_string, write_text)};
  return fields;
}

Result<std::vector<PinRef>> read_pin_list(const Json& value, std::string_view key) {
  if (!value.is_array()) return std::unexpected(invalid_value(value, "a sequence", key));
  std::vector<PinRef> pins;
  pins.reserve(std::min(value.size(), kPinLimit));
  for (const Json& item : value) {
    // No more can be pinned: a file of many more is not worth reading past them.
    if (pins.size() == kPinLimit) break;
    auto pin = read_record<PinRef>(item, pin_fields(), PinRef{}, "struct PinRef");
    if (!pin) return std::unexpected(pin.error());
    read_raw_path(item, "path", pin->path);
    pins.push_back(std::move(*pin));
  }
  return pins;
}

Json write_pin_list(const std::vector<PinRef>& pins) {
  Json list = Json::array();
  for (const PinRef& pin : pins) {
    Json item = write_record<PinRef>(pin, pin_fields());
    write_raw_path(item, "path", pin.path);
    list.push_back(std::move(item));
  }
  return list;
}

const std::vector<RecordField<PinnedPages>>& pinned_pages_fields() {
  static const std::vector<RecordField<PinnedPages>> fields = {
      member_field("pins", true, &PinnedPages::pins, read_pin_list, write_pin_list)};
  return fields;
}

// `after` reads what the object holds beside the record's fields.
template <typename T>
Result<T> parse_record(std::string_view json, const std::vector<RecordField<T>>& fields,
                       std::string_view name,
                       void (*after)(const Json& value, T& record) = nullptr) {
  auto value = parse_json_text(json);
  if (!value) return std::unexpected(value.error());
  auto record = read_record<T>(*value, fields, T{}, name);
  if (record && after) after(*value, *record);
  return record;
}

void read_library_raw_paths(const Json& value, Library& library) {
  read_raw_paths(value, "history", library.history);
  read_raw_paths(value, "favourites", library.favourites);
}

std::string path_key(const fs::path& path) { return platform::make_path_key(path).key; }

}  // namespace

Result<SearchHistory> parse_search_history(std::string_view json) {
  return parse_record(json, history_fields(), "struct SearchHistory");
}

Result<Library> parse_library(std::string_view json) {
  return parse_record(json, library_fields(), "struct Library", read_library_raw_paths);
}

Result<PinnedPages> parse_pins(std::string_view json) {
  return parse_record(json, pinned_pages_fields(), "struct PinnedPages");
}

SearchHistory load_search_history(const AppFolders& folders) {
  SearchHistory history =
      load_config_record(folders, kHistoryFileName, parse_search_history, SearchHistory{});
  keep_recent_searches(history.patterns);
  return history;
}

Result<void> save_search_history(const AppFolders& folders, const SearchHistory& history) {
  return save_config_file(folders, kHistoryFileName,
                          write_record<SearchHistory>(history, history_fields()));
}

Library load_library(const AppFolders& folders) {
  Library library = load_config_record(folders, kLibraryFileName, parse_library, Library{});
  const auto names_none = [](const fs::path& path) { return !can_name_a_file(path); };
  std::erase_if(library.history, names_none);
  std::erase_if(library.favourites, names_none);
  keep_recent_pdfs(library.history);
  return library;
}

Result<void> save_library(const AppFolders& folders, const Library& library) {
  Json value = write_record<Library>(library, library_fields());
  write_raw_paths(value, "history", library.history);
  write_raw_paths(value, "favourites", library.favourites);
  return save_config_file(folders, kLibraryFileName, value);
}

PinnedPages load_pins(const AppFolders& folders) {
  return load_config_record(folders, kPinsFileName, parse_pins, PinnedPages{});
}

Result<void> save_pins(const AppFolders& folders, const PinnedPages& pins) {
  return save_config_file(folders, kPinsFileName,
                          write_record<PinnedPages>(pins, pinned_pages_fields()));
}

void keep_recent_searches(std::vector<std::string>& patterns) {
  std::vector<std::string> kept;
  for (const std::string& pattern : patterns) {
    if (kept.size() == kRecentSearchLimit) break;
    const std::string_view trimmed = unicode::trim(pattern);
    if (trimmed.empty() || std::find(kept.begin(), kept.end(), trimmed) != kept.end()) continue;
    kept.emplace_back(trimmed);
  }
  patterns = std::move(kept);
}

void keep_recent_pdfs(std::vector<fs::path>& history) {
  std::vector<fs::path> kept;
  std::vector<std::string> keys;
  for (const fs::path& path : history) {
    if (kept.size() == kRecentPdfLimit) break;
    std::string key = path_key(path);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    kept.push_back(path);
  }
  history = std::move(kept);
}

void push_recent_search(std::vector<std::string>& patterns, std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty()) return;
  std::erase(patterns, trimmed);
  patterns.insert(patterns.begin(), std::string(trimmed));
  if (patterns.size() > kRecentSearchLimit) patterns.resize(kRecentSearchLimit);
}

bool toggle_favourite(Library& library, const fs::path& path) {
  const std::string key = path_key(path);
  const auto removed = std::erase_if(library.favourites,
                                     [&](const fs::path& entry) { return path_key(entry) == key; });
  if (removed > 0) return false;
  library.favourites.insert(library.favourites.begin(), path);
  return true;
}

bool remove_recent_pdf(Library& library, const fs::path& path) {
  const std::string key = path_key(path);
  return std::erase_if(library.history,
                       [&](const fs::path& entry) { return path_key(entry) == key; }) > 0;
}

bool note_recent_pdf(std::vector<fs::path>& history, const fs::path& path) {
  const std::string key = path_key(path);
  if (!history.empty() && path_key(history.front()) == key) return false;
  std::erase_if(history, [&](const fs::path& entry) { return path_key(entry) == key; });
  history.insert(history.begin(), path);
  if (history.size() > kRecentPdfLimit) history.resize(kRecentPdfLimit);
  return true;
}

bool check_same_path(const fs::path& a, const fs::path& b) { return path_key(a) == path_key(b); }

bool can_name_a_file(const fs::path& path) { return path.native().find('\0') == std::string::npos; }

}  // namespace vorn::config
