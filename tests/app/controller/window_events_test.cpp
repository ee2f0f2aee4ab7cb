// Drops reach the controller only with local files; the close button never closes by itself.
#include "app/controller/qt/window_events.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QWindow>

namespace vorn::app {
namespace {

TEST(WindowEvents, AcceptsOnlyDragsOfLocalFiles) {
  const struct {
    QList<QUrl> urls;
    QString text;
    bool accepted;
  } cases[] = {
      {{QUrl::fromLocalFile("/home/u/a b.pdf")}, {}, true},
      {{QUrl::fromLocalFile("/home/u/a.pdf"), QUrl::fromLocalFile("/home/u/docs")}, {}, true},
      {{QUrl("https://example.com/a.pdf")}, {}, false},
      {{QUrl::fromLocalFile("/home/u/a.pdf"), QUrl("http://x/y.pdf")}, {}, false},
      {{QUrl("smb://server/share/a.pdf")}, {}, false},
      {{}, QStringLiteral("file:///home/u/a.pdf"), false},  // text that looks like a URL
      {{}, {}, false},
  };
  for (const auto& c : cases) {
    QMimeData mime;
    if (!c.urls.isEmpty()) mime.setUrls(c.urls);
    if (!c.text.isEmpty()) mime.setText(c.text);
    EXPECT_EQ(WindowEvents::carries_only_files(&mime), c.accepted) << c.urls.size();
  }
}

TEST(WindowEvents, CloseIsRefusedAndReported) {
  QWindow window;
  WindowEvents events;
  window.installEventFilter(&events);
  QSignalSpy requested(&events, &WindowEvents::close_requested);
  QCloseEvent close;
  QCoreApplication::sendEvent(&window, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_EQ(requested.count(), 1);
}

}  // namespace
}  // namespace vorn::app
