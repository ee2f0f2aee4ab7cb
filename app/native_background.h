#pragma once
// The colour an X window manager shows in the window from the moment it maps it until the first
// frame is drawn (and in a newly exposed strip while a resize waits for its frame). Qt leaves
// the X window without a background, so that the desktop shows black or whatever lay below.
#include <QColor>

class QWindow;

namespace vorn::app {

// Gives the window's native X window `colour` as its background, creating the native window if it
// does not exist yet; does nothing on other platforms.
void set_native_background(QWindow& window, const QColor& colour);

}  // namespace vorn::app
