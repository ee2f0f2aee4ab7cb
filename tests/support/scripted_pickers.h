#pragma once
// Pickers for tests: every folder or file dialog is answered at once with the next choice the
// test queued (an empty queue answers "cancelled"), and its title is noted.
#include <QString>
#include <deque>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/controller/pickers.h"

namespace vorn::testing {

class ScriptedPickers final : public app::Pickers {
 public:
  explicit ScriptedPickers(std::deque<std::optional<std::filesystem::path>>* answers)
      : answers_(answers) {}
  void choose_folder(const QString& title, app::PickerAnswer answer) override {
    titles.push_back(title);
    std::optional<std::filesystem::path> next;
    if (!answers_->empty()) {
      next = answers_->front();
      answers_->pop_front();
    }
    answer(next);
  }
  void choose_file(const QString& title, const QString&, app::PickerAnswer answer) override {
    choose_folder(title, std::move(answer));
  }
  std::vector<QString> titles;

 private:
  std::deque<std::optional<std::filesystem::path>>* answers_;
};

}  // namespace vorn::testing
