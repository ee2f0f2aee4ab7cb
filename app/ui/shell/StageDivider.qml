pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// The 1 px line between the results column and the viewer stage.
Item {
    id: divider

    Rectangle {
        objectName: "divider_line"
        x: RootState.results_column_target_width
        width: 1
        height: divider.height
        color: Theme.divider
        Accessible.ignored: true
    }
}
