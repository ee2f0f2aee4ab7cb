pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// On/off switch that draws the state it is given and reports the wish to change it with
// `toggled(!checked)`; the user stores the value where `checked` comes from.
Item {
    id: root

    property bool checked: false
    property string label: ""
    // Animations start only after the first frame, so a new switch shows its state at once.
    property bool animate: false

    signal toggled(bool value)

    implicitWidth: 40
    implicitHeight: 24
    width: 40
    height: 24
    activeFocusOnTab: true

    Component.onCompleted: Qt.callLater(() => root.animate = true)

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.toggled(!root.checked);
            event.accepted = true;
        } else {
            event.accepted = false;
        }
    }

    Rectangle {
        id: track

        anchors.fill: parent
        radius: 12
        color: root.checked ? Theme.accent : Theme.fieldBorder
        border.width: root.activeFocus ? 2 : 0
        border.color: Theme.ink

        Accessible.role: Accessible.CheckBox
        Accessible.name: root.label
        Accessible.checkable: true
        Accessible.checked: root.checked

        Behavior on color {
            enabled: root.animate
            ColorAnimation {
                duration: 200
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.ArrowCursor
        onClicked: root.toggled(!root.checked)
    }

    NinePatchShadow {
        target: knob
        kind: "knob"
    }

    Rectangle {
        id: knob

        objectName: "knob"
        x: root.checked ? 19 : 3
        y: 3
        width: 18
        height: 18
        radius: 9
        color: root.checked ? Theme.inkOnAccent : Theme.knob

        Behavior on x {
            enabled: root.animate
            NumberAnimation {
                duration: 320
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
            }
        }
    }
}
