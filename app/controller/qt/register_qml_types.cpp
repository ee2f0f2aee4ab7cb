#include "app/controller/qt/register_qml_types.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/page_image.h"
#include "app/controller/qt/pane_index.h"
#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/qt/vector_picture.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"

namespace vorn::app {

namespace {

template <class T>
void register_uncreatable(const char* name) {
  qmlRegisterUncreatableType<T>(kControllerUri, 1, 0, name,
                                QStringLiteral("made by the controller"));
}

// The controller's objects the singletons hand out. The types are registered once per process;
// a later controller (a window test's next session) replaces the objects.
QPointer<QObject> current_bridge;
QPointer<QObject> current_state;

QObject* keep_owned(QObject* object) {
  if (object) QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
  return object;
}

}  // namespace

void register_qml_types_with(SingletonFactory bridge, SingletonFactory state) {
  // The bridge is typed as a plain QObject: tests hand QML a recording stand-in instead.
  qmlRegisterSingletonType<QObject>(kControllerUri, 1, 0, "Bridge", std::move(bridge));
  qmlRegisterSingletonType<WindowState>(kControllerUri, 1, 0, "AppState", std::move(state));
  qmlRegisterUncreatableMetaObject(panes::staticMetaObject, kControllerUri, 1, 0, "PaneIndex",
                                   QStringLiteral("an enum"));
  qmlRegisterType<PageImage>(kControllerUri, 1, 0, "PageImage");
  qmlRegisterType<VectorPicture>(kControllerUri, 1, 0, "VectorPicture");
  register_uncreatable<PaneView>("PaneView");
  register_uncreatable<RowModelBase>("RowModel");
  register_uncreatable<ResultRowModel>("ResultRowModel");
  register_uncreatable<PageHitModel>("PageHitModel");
  register_uncreatable<QueryChipModel>("QueryChipModel");
  register_uncreatable<LibraryRowModel>("LibraryRowModel");
  register_uncreatable<PinRowModel>("PinRowModel");
  register_uncreatable<TocModel>("TocModel");
  register_uncreatable<CandidateFolderModel>("CandidateFolderModel");
  register_uncreatable<SkippedFileModel>("SkippedFileModel");
  register_uncreatable<ClipModel>("ClipModel");
}

void register_qml_types(WindowBridge* bridge, WindowState* state) {
  current_bridge = bridge;
  current_state = state;
  static bool registered = false;
  if (registered) return;
  registered = true;
  register_qml_types_with([](QQmlEngine*, QJSEngine*) { return keep_owned(current_bridge); },
                          [](QQmlEngine*, QJSEngine*) { return keep_owned(current_state); });
}

}  // namespace vorn::app
