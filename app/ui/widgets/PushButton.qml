pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// Text button, 34 px high and as wide as its label + 28. `kind`: "plain", "accent" or "danger".
// A click activates it without taking focus; Tab focuses it, then Space or Return activate it.
Item {
    id: root

    property string text: ""
    property string kind: "plain"
    // Optional leading glyph kind; -1 for none.
    property int icon: -1
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed

    signal clicked

    readonly property color baseFill: {
        if (root.kind === "accent")
            return Theme.accent;
        if (root.kind === "danger")
            return "transparent";
        return Theme.surface;
    }
    readonly property color hoverFill: {
        if (root.kind === "accent") {
            const c = root.baseFill;
            return Qt.hsva(c.hsvHue, c.hsvSaturation, Math.min(c.hsvValue * 1.06, 1), c.a);
        }
        return Theme.hoverFill;
    }
    readonly property color labelColor: {
        if (root.kind === "accent")
            return Theme.inkOnAccent;
        if (root.kind === "danger")
            return Theme.danger;
        return Theme.ink;
    }

    implicitHeight: 34
    height: 34
    implicitWidth: label.implicitWidth + (root.icon >= 0 ? 16 + content.spacing : 0) + 28
    width: implicitWidth
    activeFocusOnTab: true
    scale: area.pressed ? 0.97 : 1.0

    Behavior on scale {
        NumberAnimation {
            duration: 110
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.clicked();
            event.accepted = true;
        } else {
            event.accepted = false;
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.onPressAction: root.clicked()

    Rectangle {
        id: body

        anchors.fill: parent
        radius: Theme.radiusButton
        color: area.containsMouse ? root.hoverFill : root.baseFill
        border.width: root.activeFocus ? 2 : (root.kind === "accent" ? 0 : 1)
        border.color: {
            if (root.activeFocus)
                return root.kind === "accent" ? Theme.ink : Theme.accent;
            return root.kind === "danger" ? Theme.dangerBorder : Theme.fieldBorder;
        }

        Behavior on color {
            ColorAnimation {
                duration: Theme.colourFade
            }
        }
    }

    Row {
        id: content

        anchors.centerIn: parent
        spacing: 6

        IconGlyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon >= 0
            kind: root.icon
            size: 16
            color: root.labelColor
        }

        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pixelSize: Theme.textButton
            font.weight: Font.DemiBold
            color: root.labelColor
            Accessible.role: Accessible.StaticText
            Accessible.name: root.text
        }
    }

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
