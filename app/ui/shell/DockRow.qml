// No `pragma ComponentBehavior: Bound` here: Qt 6.4's Loader refuses to build bound inline
// components ("Cannot instantiate bound component outside its creation context").
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// The dock along the bottom of the results column: the index stage and status line (or the
// current tip), the dock's tip and index items, and the mascot.
Item {
    id: dock

    objectName: "dock_row"
    clip: true

    // Where the dock's own items (tip button, ring, chevron) begin: the toast keeps off them.
    readonly property real items_left: dock_layout.x + dock_items.x

    Rectangle {
        objectName: "dock_rule"
        width: dock.width
        height: 1
        color: Theme.divider
    }

    // The whole dock opens and closes the index progress details while there are details to see.
    MouseArea {
        id: details_area

        objectName: "details_area"
        anchors.fill: parent
        enabled: DockStatus.index_details_available
        hoverEnabled: true
        cursorShape: DockStatus.index_details_available ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: DockStatus.toggle_progress_details()
        Accessible.role: Accessible.Button
        Accessible.name: DockStatus.progress_details_toggle_text
        Accessible.onPressAction: DockStatus.toggle_progress_details()
    }

    // The tip stays while the pointer rests anywhere on the dock.
    HoverHandler {
        id: dock_hover
    }

    Binding {
        target: Tips
        property: "tip_hover_paused"
        value: dock_hover.hovered
    }

    RowLayout {
        id: dock_layout

        anchors.fill: parent
        anchors.leftMargin: RootState.dock_left_padding
        anchors.rightMargin: 12
        spacing: 12

        // Status column: stage label over the status line (or the tip).
        Item {
            id: status_column

            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property real line_height: Tips.status_shows_tip ? 30 : 16

            Column {
                width: status_column.width
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 3
                spacing: 2

                Text {
                    objectName: "stage_label"
                    width: parent.width
                    text: DockStatus.stage_label_text
                    textFormat: Text.PlainText
                    font.family: Theme.fontBody
                    font.pointSize: Theme.pt(13.5)
                    font.weight: 600
                    color: Theme.ink
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Item {
                    width: parent.width
                    height: status_column.line_height
                    opacity: Tips.status_shows_tip && Tips.tip_fading ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 180 } }

                    Text {
                        objectName: "status_line"
                        anchors.fill: parent
                        text: Tips.status_line_text
                        textFormat: Text.PlainText
                        font.family: Theme.fontBody
                        font.pixelSize: 12
                        verticalAlignment: Text.AlignTop
                        wrapMode: Tips.status_shows_tip ? Text.WordWrap : Text.NoWrap
                        elide: Text.ElideRight
                        maximumLineCount: Tips.status_shows_tip ? 2 : 1
                        color: Tips.status_shows_tip && tip_area.containsMouse && Tips.shown_tip.key !== "none"
                            ? Theme.accent : Theme.placeholder
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    MouseArea {
                        id: tip_area

                        objectName: "tip_area"
                        anchors.fill: parent
                        enabled: Tips.status_shows_tip
                        hoverEnabled: true
                        cursorShape: Tips.status_shows_tip && Tips.shown_tip.key !== "none"
                            ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: Tips.run_shown_tip_action()
                        Accessible.role: Accessible.Button
                        Accessible.name: Tips.shown_tip_text
                        Accessible.onPressAction: Tips.run_shown_tip_action()
                    }
                }
            }
        }

        // The dock's tip button, activity ring and details chevron.
        Dock {
            id: dock_items

            objectName: "dock_items"
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
        }
    }

    // While a tip takes the status line, resting on the dock tells the index in numbers. It
    // follows the dock's own hover, which takes the pointer from none of the dock's controls, and
    // gives way over the dock's items, whose buttons have tooltips of their own.
    Tooltip {
        objectName: "dock_summary_tooltip"
        text: DockStatus.summary_text()
        hoverHandler: dock_hover
        active: Tips.status_shows_tip && dock_hover.point.position.x < dock.items_left
    }

    Loader {
        objectName: "mascot_slot"
        active: MascotState.mascot_shown
        x: 4
        y: 16
        width: 68
        height: 50
        sourceComponent: Mascot {}
    }
}
