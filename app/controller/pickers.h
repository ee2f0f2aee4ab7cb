#pragma once
// What the settings hand over to the desktop: the native dialogs that ask for a folder to index
// or to skip or for a program to open PDFs with, and the browser that opens the product's web
// pages. They run asynchronously on the GUI thread, so neither the window
// nor any worker waits while a dialog is open; the answer comes back to a callback.
//
// The controller uses the system dialogs; a test installs pickers that answer at once.
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/error.h"

namespace vorn::app {

class Controller;

// A choice, or nothing when the dialog was closed or cancelled.
using PickerAnswer = std::function<void(std::optional<std::filesystem::path>)>;

class Pickers {
 public:
  virtual ~Pickers() = default;
  // A dialog with no owner window, opening in the folder chosen last (else the home folder).
  virtual void choose_folder(const QString& title, PickerAnswer answer) = 0;
  // One existing file; `filter` is a name filter such as "Programs (*)".
  virtual void choose_file(const QString& title, const QString& filter, PickerAnswer answer) = 0;
};

// The pickers of `controller`: the system dialogs unless others were installed.
Pickers& pickers(Controller& controller);
void set_pickers(Controller& controller, std::unique_ptr<Pickers> pickers);

// Opens a web address in the user's browser: the program named by BROWSER, started with the
// address as its one argument (never through a shell), else the desktop's handler for web
// addresses. The error reads as the end of "Could not open the browser: ".
Result<void> open_web_address(const QString& address);

inline constexpr const char* kBrowserFailedToast = "Could not open the browser: ";
inline constexpr const char* kAddFolderTitle = "Add folder to index";
inline constexpr const char* kExcludeFolderTitle = "Exclude folder from index";

}  // namespace vorn::app
