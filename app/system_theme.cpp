#include "app/system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace vorn::app {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal wraps the value in one or two variants depending on its version.
unsigned unwrap(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value.toUInt();
}

}  // namespace

SystemTheme::SystemTheme(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                QString::fromLatin1(kPortalInterface), QStringLiteral("SettingChanged"), this,
                SLOT(portal_setting_changed(QString, QString, QDBusVariant)));
    ask_portal();
  }
  if (qGuiApp) qGuiApp->installEventFilter(this);
}

std::optional<bool> SystemTheme::dark_from_color_scheme(unsigned value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

bool SystemTheme::dark() const {
  if (portal_dark_) return *portal_dark_;
  if (!qGuiApp) return true;
  const QPalette palette = QGuiApplication::palette();
  return palette.color(QPalette::WindowText).lightness() >
         palette.color(QPalette::Window).lightness();
}

void SystemTheme::ask_portal() {
  // Asked without waiting: the first frame uses the palette, the answer follows when it comes.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
      QString::fromLatin1(kPortalInterface), QStringLiteral("Read"));
  call << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QVariant> reply = *w;
    if (reply.isError()) return;
    const auto dark = dark_from_color_scheme(unwrap(reply.value()));
    if (dark != portal_dark_) {
      portal_dark_ = dark;
      emit changed();
    }
  });
}

void SystemTheme::portal_setting_changed(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
  if (group != QLatin1String(kAppearance) || key != QLatin1String(kColorScheme)) return;
  portal_dark_ = dark_from_color_scheme(unwrap(value.variant()));
  emit changed();
}

bool SystemTheme::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange && !portal_dark_) {
    emit changed();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorn::app
