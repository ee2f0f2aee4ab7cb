#include "core/config/json_file.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "core/log/log.h"

namespace vorn::config {
namespace fs = std::filesystem;

namespace {

// Walks the text for the JSON reader and remembers how far it has read, so that errors found
// in the reader's callbacks can say where they are.
class TrackingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  TrackingIterator& operator++() {
    ++at_;
    *furthest_ = std::max(*furthest_, at_);
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

std::string describe_position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column =
      line_start == std::string_view::npos ? offset : offset - line_start - 1;
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

// Builds the document like the library's own reader, and in addition refuses a key that an
// object already holds.
class StrictDomBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  StrictDomBuilder(Json& root, std::string_view text, const char* const* furthest,
                   const DuplicateKeysAllowed& allow)
      : Base(root, true), text_(text), furthest_(furthest), allow_(allow) {}

  bool start_object(std::size_t length) {
    bool strict = true;
    if (allow_) {
      std::vector<std::string> path;
      for (const Frame& frame : frames_) path.push_back(frame.is_object ? frame.key : "[]");
      strict = !allow_(path);
    }
    frames_.push_back(Frame{true, strict, {}, {}});
    return Base::start_object(length);
  }

  bool key(string_t& name) {
    Frame& frame = frames_.back();
    if (frame.strict && !frame.seen.insert(name).second) {
      error_ = "duplicate field `" + name + "` at " +
               describe_position(text_, static_cast<std::size_t>(*furthest_ - text_.data()));
      return false;
    }
    frame.key = name;
    return Base::key(name);
  }

  bool end_object() {
    frames_.pop_back();
    return Base::end_object();
  }

  bool start_array(std::size_t length) {
    frames_.push_back(Frame{false, true, {}, {}});
    return Base::start_array(length);
  }

  bool end_array() {
    frames_.pop_back();
    return Base::end_array();
  }

  const std::string& error() const { return error_; }

 private:
  struct Frame {
    bool is_object;
    bool strict;
    std::string key;
    std::set<std::string> seen;
  };

  std::string_view text_;
  const char* const* furthest_;
  const DuplicateKeysAllowed& allow_;
  std::vector<Frame> frames_;
  std::string error_;
};

std::uint64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Files that the last load of this process could not use while they stayed in place. A save
// must not replace one of them with a record that never saw its contents.
class UnloadedFiles {
 public:
  void hold(const fs::path& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(path);
  }
  void release(const fs::path& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
  }
  bool held(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return paths_.contains(path);
  }

 private:
  std::mutex mutex_;
  std::set<fs::path> paths_;
};

UnloadedFiles& unloaded_files() {
  static UnloadedFiles files;
  return files;
}

// The names files were set aside under by this process, until someone asks.
class SetAsideFiles {
 public:
  void note(const fs::path& path, const fs::path& backup) {
    std::lock_guard lock(mutex_);
    names_[path] = backup;
  }
  std::optional<fs::path> take(const fs::path& path) {
    std::lock_guard lock(mutex_);
    auto found = names_.find(path);
    if (found == names_.end()) return std::nullopt;
    fs::path backup = std::move(found->second);
    names_.erase(found);
    return backup;
  }

 private:
  std::mutex mutex_;
  std::map<fs::path, fs::path> names_;
};

SetAsideFiles& set_aside_files() {
  static SetAsideFiles files;
  return files;
}

struct Quarantine {
  fs::path backup;      // the name used, or the first one tried when the move failed
  std::string failure;  // empty when the file was moved
};

// Moves `path` aside as "<path>.corrupt-<seconds>". A backup of that name from earlier in the
// same second is kept: the next free name with "-1", "-2", ... appended is used instead.
Quarantine move_aside(const fs::path& path) {
  const std::string base = path.string() + ".corrupt-" + std::to_string(unix_seconds_now());
  Quarantine result{fs::path(base), {}};
  for (int n = 0; n < 1000; ++n) {
    fs::path candidate = n == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
    auto moved = platform::move_without_replacing(path, candidate);
    if (moved) {
      result.backup = std::move(candidate);
      return result;
    }
    if (!moved.error().target_exists) {
      result.failure = moved.error().message;
      return result;
    }
  }
  result.failure = "every backup name for this second is taken";
  return result;
}

}  // namespace

Result<Json> parse_json_text(std::string_view text, const DuplicateKeysAllowed& allow) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return make_error("unexpected byte-order mark at line 1 column 1");
  }
  Json root;
  const char* furthest = text.data();
  StrictDomBuilder builder(root, text, &furthest, allow);
  try {
    const bool ok = Json::sax_parse(TrackingIterator(text.data(), &furthest),
                                    TrackingIterator(text.data() + text.size(), &furthest),
                                    &builder, nlohmann::json::input_format_t::json, true);
    if (!ok) return make_error(builder.error().empty() ? "invalid JSON" : builder.error());
  } catch (const nlohmann::json::exception& e) {
    return make_error(e.what());
  }
  return root;
}

Result<std::string> serialize_json(const Json& value) {
  try {
    return value.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return make_error(std::string("invalid data: ") + e.what());
  }
}

bool load_config_file(const AppFolders& folders, std::string_view file_name,
                      const std::function<Result<void>(std::string_view bytes)>& read) {
  const fs::path path = folders.config_dir / file_name;
  auto logger = log::get("vornpdf::config");
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
    unloaded_files().release(path);
    return false;
  }
  const auto unreadable = [&](const std::string& why) {
    logger->warn("failed to read config JSON: {} path={}", why, path.string());
    unloaded_files().hold(path);
    return false;
  };
  // Only a regular file of a sane size is read: a device, a FIFO or a huge file in its place
  // must neither block the start nor take the machine's memory.
  auto bytes = platform::read_regular_file_up_to(path, kMaxConfigFileBytes);
  if (!bytes) return unreadable(bytes.error().message);
  if (!*bytes) {
    return unreadable(!ec && !fs::is_regular_file(status)
                          ? std::string("not a regular file")
                          : "larger than " + std::to_string(kMaxConfigFileBytes >> 20) + " MiB");
  }
  auto parsed = read(**bytes);
  if (parsed) {
    unloaded_files().release(path);
    return true;
  }
  const Quarantine quarantine = move_aside(path);
  logger->warn("quarantining unreadable JSON config: {} path={} backup={}", parsed.error().message,
               path.string(), quarantine.backup.string());
  if (!quarantine.failure.empty()) {
    logger->warn("could not move corrupt JSON aside: {} path={}", quarantine.failure,
                 path.string());
    unloaded_files().hold(path);
  } else {
    unloaded_files().release(path);
    set_aside_files().note(path, quarantine.backup);
  }
  return false;
}

std::optional<fs::path> take_set_aside_name(const fs::path& path) {
  return set_aside_files().take(path);
}

Result<void> save_config_file(const AppFolders& folders, std::string_view file_name,
                              const Json& value) {
  auto text = serialize_json(value);
  if (!text) return std::unexpected(text.error());
  const fs::path path = folders.config_dir / file_name;
  if (unloaded_files().held(path)) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
      const Quarantine quarantine = move_aside(path);
      if (!quarantine.failure.empty()) {
        return make_error(
            "not replacing " + path.string() +
            ", which could not be loaded and could not be moved aside: " + quarantine.failure);
      }
      log::get("vornpdf::config")
          ->warn("moved unloaded JSON config aside before saving path={} backup={}", path.string(),
                 quarantine.backup.string());
      set_aside_files().note(path, quarantine.backup);
    }
    unloaded_files().release(path);
  }
  return write_file_atomically(path, *text);
}

}  // namespace vorn::config
