#include "app/controller/viewer/pins.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/controller/viewer/viewer_stage.h"
#include "core/log/log.h"
#include "core/unicode/unicode.h"
#include "core/viewer/outline.h"

namespace vorn::app {

std::string make_pin_label(const std::vector<protocol::OutlineEntry>* outline, std::uint32_t page,
                           std::string_view file_name) {
  std::string label;
  if (outline && !outline->empty()) {
    if (auto index = viewer::find_outline_entry_for_page(*outline, page)) {
      label = (*outline)[*index].title;
    }
  }
  if (label.empty()) {
    label = std::filesystem::path(std::string(file_name)).stem().string();
    if (label.empty()) label = std::string(file_name);
  }
  return cut_to_characters(label, 32, "\u2026");
}

std::string pin_title(const PinEntry& pin) {
  return pin.file_name.empty() ? pin.label : pin.file_name;
}

bool pin_names_page(const PinEntry& pin, std::int64_t file_id, const std::filesystem::path& path,
                    std::uint32_t page) {
  if (pin.page != page) return false;
  if (pin.file_id > 0 && file_id > 0) return pin.file_id == file_id;
  return config::check_same_path(pin.path, path);
}

namespace {

// Whether the pin's file may still be there: a path that names no file never is, and one the
// system cannot tell about (a folder it may not read) may be.
bool file_may_be_there(const std::filesystem::path& path) {
  if (!config::can_name_a_file(path)) return false;
  std::error_code error;
  return std::filesystem::exists(path, error) || error;
}

}  // namespace

std::vector<PinEntry> load_and_check_pins(const config::PinnedPages& stored,
                                          const FileLookup& lookup) {
  std::vector<PinEntry> pins;
  for (std::size_t i = 0; i < stored.pins.size() && i < kMaxPins; ++i) {
    const config::PinRef& ref = stored.pins[i];
    PinEntry pin;
    pin.path = ref.path;
    pin.label = ref.label;
    pin.page = ref.page == 0 ? 1 : ref.page;
    pin.file_name = ref.path.filename().string();
    pin.stale = true;
    // A path that names no file is not looked up: the index would be asked for the file its
    // text names up to the NUL.
    auto found = config::can_name_a_file(ref.path)
                     ? lookup(ref.path)
                     : Result<std::optional<std::pair<std::int64_t, std::string>>>(std::nullopt);
    if (found && *found) {
      pin.file_id = (*found)->first;
      pin.file_name = (*found)->second;
      pin.stale = false;
    } else if (found && !file_may_be_there(ref.path)) {
      continue;  // moved or deleted: "This PDF was moved or deleted" is all it would open
    }
    pins.push_back(std::move(pin));
  }
  return pins;
}

config::PinnedPages pins_to_pinned_pages(const std::vector<PinEntry>& pins) {
  config::PinnedPages pages;
  for (const PinEntry& pin : pins) pages.pins.push_back({pin.path, pin.page, pin.label});
  return pages;
}

PinBook::PinBook(std::vector<PinEntry> pins, Saver saver,
                 std::function<void(std::function<void()>)> spawn)
    : pins_(std::move(pins)), saves_(std::move(saver), std::move(spawn), "failed to save pins") {
  if (pins_.size() > kMaxPins) pins_.resize(kMaxPins);
}

std::vector<PinEntry> PinBook::snapshot() const {
  std::lock_guard lock(mutex_);
  return pins_;
}

std::size_t PinBook::size() const {
  std::lock_guard lock(mutex_);
  return pins_.size();
}

std::optional<PinEntry> PinBook::at(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= pins_.size()) return std::nullopt;
  return pins_[static_cast<std::size_t>(index)];
}

std::optional<std::size_t> PinBook::find(std::int64_t file_id, const std::filesystem::path& path,
                                         std::uint32_t page) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    if (pin_names_page(pins_[i], file_id, path, page)) return i;
  }
  return std::nullopt;
}

bool PinBook::append(PinEntry pin) {
  std::lock_guard lock(mutex_);
  if (pins_.size() >= kMaxPins) return false;
  pins_.push_back(std::move(pin));
  return true;
}

bool PinBook::remove(int index) {
  std::lock_guard lock(mutex_);
  if (index < 0 || static_cast<std::size_t>(index) >= pins_.size()) return false;
  pins_.erase(pins_.begin() + index);
  return true;
}

void PinBook::reset(std::vector<PinEntry> pins) {
  std::lock_guard lock(mutex_);
  pins_ = std::move(pins);
  if (pins_.size() > kMaxPins) pins_.resize(kMaxPins);
}

void PinBook::recheck(const FileLookup& lookup) {
  std::vector<PinEntry> pins = snapshot();
  for (PinEntry& pin : pins) {
    auto found = lookup(pin.path);
    if (found && *found) {
      pin.file_id = (*found)->first;
      pin.file_name = (*found)->second;
      pin.stale = false;
    } else {
      pin.stale = true;
      // The index no longer knows the file: its old id may go to another file, so the pin
      // names its page by path until the file is found again. A failed lookup proves nothing.
      if (found) pin.file_id = -1;
    }
  }
  std::lock_guard lock(mutex_);
  // Pins changed meanwhile keep their own state; the others take the answer.
  for (PinEntry& pin : pins_) {
    for (const PinEntry& checked : pins) {
      if (checked.page == pin.page && config::check_same_path(checked.path, pin.path)) {
        pin.file_id = checked.file_id;
        pin.file_name = checked.file_name;
        pin.stale = checked.stale;
        break;
      }
    }
  }
}

void PinBook::begin_loading() {
  std::lock_guard lock(mutex_);
  loading_ = true;
}

void PinBook::finish_loading(std::vector<PinEntry> stored) {
  std::lock_guard lock(mutex_);
  std::vector<PinEntry> merged = std::move(stored);
  for (PinEntry& pin : pins_) {
    const bool known = std::any_of(merged.begin(), merged.end(), [&](const PinEntry& kept) {
      return pin_names_page(kept, pin.file_id, pin.path, pin.page);
    });
    if (!known) merged.push_back(std::move(pin));
  }
  if (merged.size() > kMaxPins) merged.resize(kMaxPins);
  pins_ = std::move(merged);
  loading_ = false;
  if (std::exchange(save_waiting_, false)) saves_.save(pins_to_pinned_pages(pins_));
}

void PinBook::save_in_background() {
  std::lock_guard lock(mutex_);
  if (loading_) {
    save_waiting_ = true;
    return;
  }
  saves_.save(pins_to_pinned_pages(pins_));
}

void PinBook::save_if_due() {
  std::lock_guard lock(mutex_);
  // Pins still being read are not known yet: writing now would replace them with fewer.
  if (loading_) return;
  saves_.save_if_due(pins_to_pinned_pages(pins_));
}

void PinBook::save_again_if_failed() {
  std::lock_guard lock(mutex_);
  if (loading_) return;
  saves_.save_again_if_failed(pins_to_pinned_pages(pins_));
}

void report_save_failure(std::string_view text, std::string_view error) {
  log::get("vornpdf::controller")->warn("{}: {}", text, error);
}

}  // namespace vorn::app
