// The Qt Quick Test runner of the window's components. Each tst_*.qml file gets its own engine
// with a fresh recording bridge as `Bridge` (calls recorded, results scripted) and a fresh window
// state as `AppState`; the module is found through the resource import path, as in the program.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <QQmlEngine>

#include "app/controller/qt/recording_bridge_gen.h"
#include "app/controller/qt/register_qml_types.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/gui_session.h"

Q_IMPORT_QML_PLUGIN(VornPdfPlugin)

class Setup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    static bool registered = false;
    if (registered) return;
    registered = true;
    // The components are measured and drawn with the program's own fonts.
    if (auto fonts = vorn::app::register_fonts(); !fonts)
      qFatal("%s", fonts.error().message.c_str());
    vorn::app::register_qml_types_with(
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new vorn::app::RecordingBridge; },
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new vorn::app::WindowState; });
  }
};

QUICK_TEST_MAIN_WITH_SETUP(vorn_ui, Setup)

#include "tst_ui.moc"
