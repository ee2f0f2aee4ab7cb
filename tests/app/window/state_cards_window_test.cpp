// What the results pane and the dock claim before their facts are in: a start over an index that
// holds PDFs, and a query handed over by a second launch, never pass through a card or a dock
// line that the facts to come contradict. Every card and dock line the window takes on is
// recorded from before the event loop first turns (or before the hand-over).
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QTest>
#include <utility>
#include <vector>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/single_instance.h"
#include "core/config/app_folders.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

// Every card the results pane showed ("object name: title", "none" while it showed none) and
// every text of the dock's stage label, each entry only when it differs from the one before. A
// change is read once control is back in the event loop, where a frame can be drawn: a state the
// window passes through inside one handler is never on screen.
class ShownStates : public QObject {
  Q_OBJECT

 public:
  ShownStates(QQuickItem* card_slot, QQuickItem* stage_label)
      : card_slot_(card_slot), stage_label_(stage_label) {
    follow(card_slot, "item");
    follow(stage_label, "text");
    sample();
  }

  std::vector<QString> cards;
  std::vector<QString> stage_labels;

 public slots:
  void changed() {
    if (std::exchange(sample_due_, true)) return;
    QMetaObject::invokeMethod(this, &ShownStates::sample, Qt::QueuedConnection);
  }

 private:
  void sample() {
    sample_due_ = false;
    if (card_slot_) {
      auto* card = card_slot_->property("item").value<QQuickItem*>();
      if (card && card != followed_card_) {
        followed_card_ = card;
        follow(card, "title");
      }
      add(cards, card ? card->objectName() + ": " + card->property("title").toString()
                      : QStringLiteral("none"));
    }
    if (stage_label_) add(stage_labels, stage_label_->property("text").toString());
  }

  void follow(QObject* object, const char* property) {
    const QMetaObject* meta = object->metaObject();
    const QMetaProperty p = meta->property(meta->indexOfProperty(property));
    ASSERT_TRUE(p.hasNotifySignal()) << property;
    connect(object, p.notifySignal(), this,
            metaObject()->method(metaObject()->indexOfSlot("changed()")));
  }

  static void add(std::vector<QString>& seen, const QString& now) {
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  }

  QPointer<QQuickItem> card_slot_;
  QPointer<QQuickItem> stage_label_;
  QQuickItem* followed_card_ = nullptr;
  bool sample_due_ = false;
};

std::string joined(const std::vector<QString>& seen) {
  return QStringList(seen.begin(), seen.end()).join(QStringLiteral(" | ")).toStdString();
}

class StateCardsWindow : public testing::WindowHarness {
 protected:
  void write_library() {
    write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
    write_text_pdf("ohm-notes.pdf", {"Notes on the ohm and the volt"});
    write_text_pdf("cap.pdf", {"Capacitor charge curve"});
  }

  std::unique_ptr<ShownStates> record() {
    QQuickItem* slot = item("state_card_slot");
    QQuickItem* stage = item("stage_label");
    EXPECT_NE(slot, nullptr);
    EXPECT_NE(stage, nullptr);
    if (!slot || !stage) return nullptr;
    return std::make_unique<ShownStates>(slot, stage);
  }
};

TEST_F(StateCardsWindow, AStartOverAFullIndexShowsNoEmptyLibraryBeforeItsCounts) {
  write_library();
  start();
  ASSERT_TRUE(wait_until_idle(3));
  quit();

  std::unique_ptr<ShownStates> shown;
  start([&] { shown = record(); });
  ASSERT_NE(shown, nullptr);
  WAIT_EQ(state().indexed_file_count(), 3);
  WAIT_TRUE(!shown->cards.empty() &&
            shown->cards.back() == "search_tools_card: What are you digging for?");
  WAIT_TRUE(!shown->stage_labels.empty() && shown->stage_labels.back() == "3 PDFs indexed");

  for (const QString& card : shown->cards) {
    EXPECT_FALSE(card.startsWith("first_run_card")) << joined(shown->cards);
    EXPECT_NE(card.toStdString(), "search_tools_card: No PDFs found yet") << joined(shown->cards);
  }
  for (const QString& label : shown->stage_labels) {
    EXPECT_NE(label.toStdString(), "0 PDFs indexed") << joined(shown->stage_labels);
  }
}

TEST_F(StateCardsWindow, AQueryHandedOverShowsNoNoMatchCardBeforeItsResults) {
  write_library();
  start();
  ASSERT_TRUE(wait_until_idle(3));
  WAIT_TRUE(item("search_tools_card") != nullptr);

  // In the tray, as the second launch finds it.
  state().set_window_shown(false);
  window().hide();
  std::unique_ptr<ShownStates> shown = record();
  ASSERT_NE(shown, nullptr);
  auto folders = config::get_project_dirs();
  ASSERT_TRUE(folders);
  ASSERT_TRUE(write_show_request(folders->local_data_dir, "ohm"));

  WAIT_TRUE(state().has_results());
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(state().result_rows()->rowCount(), 2);
  for (const QString& card : shown->cards) {
    EXPECT_FALSE(card.startsWith("no_match_card")) << joined(shown->cards);
    EXPECT_FALSE(card.startsWith("weaker_match_card")) << joined(shown->cards);
  }
}

}  // namespace
}  // namespace vorn::app

#include "state_cards_window_test.moc"
