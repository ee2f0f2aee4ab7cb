pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// A 9 px grip over the column line: dragging shares the window's width between the results and
// the viewer (each keeps at least 340 px), a double click gives the split back to the window size.
Item {
    id: splitter

    Item {
        id: handle

        objectName: "splitter_handle"
        x: RootState.results_column_target_width - 4
        width: 9
        height: splitter.height

        Rectangle {
            x: 4
            width: 1
            height: handle.height
            color: grip.containsMouse || grip.pressed ? Theme.accent : "transparent"
            Behavior on color { ColorAnimation { duration: 140 } }
        }

        MouseArea {
            id: grip

            objectName: "splitter_grip"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.SizeHorCursor
            onPressed: mouse => {
                RootState.split_grab_x = mouse.x
                RootState.splitter_dragging = true
            }
            onPositionChanged: mouse => {
                if (pressed)
                    RootState.drag_split_to(RootState.results_column_target_width + mouse.x - RootState.split_grab_x)
            }
            onReleased: RootState.splitter_dragging = false
            onCanceled: RootState.splitter_dragging = false
            onDoubleClicked: RootState.reset_split()
        }
    }
}
