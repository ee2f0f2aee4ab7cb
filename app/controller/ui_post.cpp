#include "app/controller/ui_post.h"

#include <QMetaObject>
#include <utility>

namespace vorn::app {

UiPost::UiPost(QObject* target) : target_(target) {}

void UiPost::operator()(std::function<void()> fn) const {
  QObject* target = target_.data();
  if (!target || stopped_->load()) return;
  QMetaObject::invokeMethod(
      target,
      [guard = target_, stopped = stopped_, fn = std::move(fn)] {
        if (!guard || stopped->load()) return;
        fn();
      },
      Qt::QueuedConnection);
}

void UiPost::begin_shutdown() { stopped_->store(true); }

bool UiPost::shutting_down() const { return stopped_->load(); }

}  // namespace vorn::app
