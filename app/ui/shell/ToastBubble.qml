pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// The transient message at the bottom of the window. Every new toast, also one with the same
// text, shows it for a full 4.5 s from its arrival.
Item {
    id: toast

    readonly property real bubble_width: Math.min(message.implicitWidth + 32, toast.width - 48)
    readonly property real bubble_x: (toast.width - toast.bubble_width) / 2
    // The span of the dock's items (tip button, ring, chevron) along the window's bottom. A toast
    // that would lie over them stands 12 px above the dock instead; any other keeps its place.
    property real avoid_left: 0
    property real avoid_right: 0
    readonly property real lift: toast.bubble_x < toast.avoid_right && toast.bubble_x + toast.bubble_width > toast.avoid_left
        ? Theme.rowDock - 12 : 0

    NinePatchShadow {
        target: bubble
        kind: "toast"
    }

    Rectangle {
        id: bubble

        objectName: "toast_bubble"
        x: toast.bubble_x
        y: toast.height - 40 - (RootState.toast_visible ? 24 : 4) - toast.lift
        width: toast.bubble_width
        height: 40
        radius: 12
        color: Theme.ink
        opacity: RootState.toast_visible ? 1 : 0
        visible: opacity > 0.01
        Behavior on opacity { NumberAnimation { duration: 220 } }
        Behavior on y {
            NumberAnimation { duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1] }
        }

        Text {
            id: message

            objectName: "toast_text"
            x: 16
            width: bubble.width - 32
            height: 40
            text: AppState.toast_text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.family: Theme.fontBody
            font.pixelSize: 13
            font.weight: 500
            color: Theme.inverseInk
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Timer {
        id: hide_timer

        objectName: "toast_timer"
        interval: 4500
        running: RootState.toast_visible
        onTriggered: RootState.toast_visible = false
    }

    Connections {
        target: RootState
        function onToast_restarted() {
            if (RootState.toast_visible)
                hide_timer.restart()
        }
    }
}
