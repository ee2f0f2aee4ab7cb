#pragma once
// The two viewer panes as the window names them. Handlers treat any value other than Compare as
// Main: a stale or hand-made number from QML must still land on a real pane.
#include <QObject>

namespace vorn::app {

namespace panes {
Q_NAMESPACE
enum PaneIndex { Main = 0, Compare = 1 };
Q_ENUM_NS(PaneIndex)
}  // namespace panes

using PaneIndex = panes::PaneIndex;

// 0 for every value other than Compare.
inline int pane_slot(PaneIndex pane) { return pane == panes::Compare ? 1 : 0; }

}  // namespace vorn::app
