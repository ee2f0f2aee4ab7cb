#pragma once
// Whether the desktop prefers a dark theme: the desktop portal's "color-scheme" over D-Bus (1
// dark, 2 light), else the application palette's lightness (window text lighter than the window
// means dark), else dark. Follows the portal's change signal and palette changes.
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace vorn::app {

class SystemTheme : public QObject {
  Q_OBJECT

 public:
  explicit SystemTheme(QObject* parent = nullptr);

  bool dark() const;

  // The portal's answer as a dark flag: 1 dark, 2 light, anything else no preference.
  static std::optional<bool> dark_from_color_scheme(unsigned value);

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void portal_setting_changed(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void ask_portal();
  std::optional<bool> portal_dark_;
};

}  // namespace vorn::app
