#pragma once
// The "External PDF viewer" block of the settings: how a page is opened outside the program.
#include <QString>

namespace vorn::app {

class Controller;

inline constexpr const char* kChooseViewerTitle = "Choose PDF viewer executable";

// 0 the system's handler, 1 a detected page-jumping viewer, 2 the custom command; any other
// number counts as 0.
void set_external_viewer(Controller& controller, int kind);
// Stores both texts as they are (no trimming).
void set_custom_viewer(Controller& controller, const QString& path, const QString& args);
// Asks for the viewer program; a choice is stored and shown, a cancel changes nothing.
void choose_viewer_executable(Controller& controller);

}  // namespace vorn::app
