// The hand-off to the GUI thread: closures posted from other threads run on the GUI thread, and
// are dropped once shut-down began, once the target is gone or once their generation is stale.
#include "app/controller/ui_post.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

#include "app/controller/context.h"
#include "app/controller/qt/window_state_gen.h"

namespace vorn::app {
namespace {

// Runs `fn` on a new thread and waits for it: the post happens off the GUI thread.
template <class F>
void from_other_thread(F fn) {
  std::thread(fn).join();
}

TEST(UiPost, RunsPostedClosuresOnTheGuiThread) {
  Controller controller;
  std::atomic<bool> ran_on_gui{false};
  bool done = false;
  controller.run_blocking([&] {
    controller.ui_post([&] {
      ran_on_gui = QThread::currentThread() == QCoreApplication::instance()->thread();
      done = true;
    });
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
  EXPECT_TRUE(ran_on_gui);
}

TEST(UiPost, DropsWhatArrivesAfterShutDownBegan) {
  Controller controller;
  bool ran = false;
  from_other_thread([&] { controller.ui_post([&] { ran = true; }); });  // queued before
  controller.begin_shutdown();
  from_other_thread([&] { controller.ui_post([&] { ran = true; }); });  // posted after
  bool blocking_ran = false;
  controller.run_blocking([&] { blocking_ran = true; });
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(ran);
  controller.pool().waitForDone();
  EXPECT_FALSE(blocking_ran);
}

TEST(UiPost, DropsClosuresWhoseTargetIsGone) {
  auto target = std::make_unique<QObject>();
  UiPost post(target.get());
  bool ran = false;
  from_other_thread([&] { post([&] { ran = true; }); });
  target.reset();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(ran);
  post([&] { ran = true; });  // posting to a gone target is harmless
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(UiPost, DropsAResultWhoseGenerationIsStale) {
  Controller controller;
  Generation searches;
  QString shown;
  const auto first = searches.next();
  const auto second = searches.next();  // a newer search began before the first finished
  int arrived = 0;
  from_other_thread([&] {
    controller.ui_post(searches, second, [&] {
      shown = QStringLiteral("second");
      ++arrived;
    });
    controller.ui_post(searches, first, [&] {
      shown = QStringLiteral("first");
      ++arrived;
    });
  });
  bool flushed = false;
  controller.ui_post([&] { flushed = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return flushed; }));
  EXPECT_EQ(shown, "second");
  EXPECT_EQ(arrived, 1);
}

TEST(UiPost, ControllerEntryToStateUpdateThroughTheBlockingPool) {
  // The shape of every handler: the callback starts work on the pool, the result comes back to
  // the state on the GUI thread.
  Controller controller;
  controller.bridge().on_edit_query([&](const QString& text) {
    controller.run_blocking([&controller, text] {
      const QString upper = text.toUpper();  // stands for a core call
      controller.ui_post([&controller, upper] { controller.state().set_query_text(upper); });
    });
  });
  controller.bridge().edit_query(QStringLiteral("ohm"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller.state().query_text() == "OHM"; }));
}

}  // namespace
}  // namespace vorn::app
