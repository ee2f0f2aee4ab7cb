#pragma once
// The C++ types the window imports as "VornPdf.Controller" 1.0: the singletons Bridge and
// AppState, the uncreatable PaneView and list models, the PaneIndex enum and the PageImage and
// VectorPicture items.
#include <QObject>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace vorn::app {

class WindowBridge;
class WindowState;

inline constexpr const char* kControllerUri = "VornPdf.Controller";

using SingletonFactory = std::function<QObject*(QQmlEngine*, QJSEngine*)>;

// Registers the types with the controller's own bridge and state, which C++ keeps owning. Call
// before any QML loads; a later call hands the next engines another controller's objects.
void register_qml_types(WindowBridge* bridge, WindowState* state);

// The same with other singletons, for QML tests: each engine gets what the factories make.
void register_qml_types_with(SingletonFactory bridge, SingletonFactory state);

}  // namespace vorn::app
