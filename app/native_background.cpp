#include "app/native_background.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

namespace vorn::app {

void set_native_background(QWindow& window, const QColor& colour) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  // A true-colour pixel: red, green and blue bytes; an alpha byte where the visual has one.
  const std::uint32_t pixel = colour.rgba() | 0xff000000u;
  xcb_change_window_attributes(x11->connection(), static_cast<xcb_window_t>(window.winId()),
                               XCB_CW_BACK_PIXEL, &pixel);
  xcb_flush(x11->connection());
}

}  // namespace vorn::app
