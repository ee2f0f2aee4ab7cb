// No `pragma ComponentBehavior: Bound`: Qt 6.4 refuses to build its bound components in Loaders.
import QtQuick
import QtQuick.Layouts
import VornPdf

// One stage of the "Index at work" panel: the stage name with a short figure at the right end,
// a one-line explanation, and a 4 px bar that fills, turns teal when the stage is complete, or
// sweeps to and fro while the stage has no known length, and, when the panel gives it one, an
// action button beside the explanation. Everything it shows is bound by the panel.
ColumnLayout {
    id: row

    property string title: ""
    property string count_text: ""
    property string detail: ""
    property real progress: 0
    property bool indeterminate: false
    property bool complete: false
    property bool muted: false
    // The label of the row's action button; no button while it is empty.
    property string action_text: ""
    // The row can be seen; the sweep's pulse timer runs only while it can.
    property bool on_screen: true
    // Which end the sweep travels to; flipped by the pulse timer.
    property bool sweep_at_right: false
    readonly property bool pulse_running: pulse.running

    signal action_clicked

    spacing: 2

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 10

        Text {
            objectName: "stage_title"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: row.title
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(13.5)
            font.weight: row.muted ? Font.Medium : Font.DemiBold
            color: row.muted ? Theme.placeholder : Theme.ink
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "stage_count"
            Layout.alignment: Qt.AlignTop | Qt.AlignRight
            horizontalAlignment: Text.AlignRight
            text: row.count_text
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(12.5)
            color: row.muted ? Theme.placeholder : Theme.glyph
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Text {
            objectName: "stage_detail"
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.alignment: Qt.AlignVCenter
            text: row.detail
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pixelSize: 12
            color: Theme.placeholder
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Loader {
            objectName: "stage_action_slot"
            Layout.alignment: Qt.AlignVCenter
            Layout.bottomMargin: 4
            active: row.action_text !== ""
            visible: active
            sourceComponent: PushButton {
                objectName: "stage_action"
                text: row.action_text
                onClicked: row.action_clicked()
            }
        }
    }

    // The bar: a rounded track that clips either the fill or the sweeping segment.
    Rectangle {
        id: track

        objectName: "stage_track"
        Layout.fillWidth: true
        Layout.preferredHeight: 4
        Layout.minimumHeight: 4
        Layout.maximumHeight: 4
        Layout.bottomMargin: 8
        radius: 2
        color: Theme.divider
        clip: true

        Loader {
            objectName: "stage_sweep_slot"
            active: row.indeterminate
            sourceComponent: Rectangle {
                objectName: "stage_sweep"
                x: row.sweep_at_right ? 0.7 * track.width : 0
                width: 0.3 * track.width
                height: 4
                radius: 2
                color: Theme.amber
                // A new segment starts at its target; only later changes travel.
                Behavior on x {
                    NumberAnimation {
                        duration: 1200
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
                    }
                }
            }
        }

        Loader {
            objectName: "stage_fill_slot"
            active: !row.indeterminate
            sourceComponent: Rectangle {
                objectName: "stage_fill"
                // A fraction above 1 fills the track and no more, so the fill never pokes past
                // the track's rounded end; nothing at all is drawn for 0 or below.
                width: row.complete ? track.width : Math.max(0, Math.min(track.width * row.progress, track.width))
                height: 4
                radius: 2
                visible: width > 0
                color: row.complete ? Theme.accent : Theme.amber
                Behavior on width {
                    NumberAnimation {
                        duration: 260
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                }
            }
        }
    }

    Timer {
        id: pulse

        interval: 1200
        repeat: true
        running: row.indeterminate && row.on_screen
        onTriggered: row.sweep_at_right = !row.sweep_at_right
    }
}
