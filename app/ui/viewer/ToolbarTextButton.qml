pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// The text button of the viewer's floating bars ("Fit" and "Width" in the toolbar, the actions of
// the selection bar): 30 px high, as wide as its label plus 10 px on each side, dark glass colours
// in both themes. A click does not take the keyboard focus; Tab does, and Space or Return then
// act like a click.
Item {
    id: root

    property string text: ""
    // Shows and reports a checked state ("Fit" while the page is fitted, "Width" at page width).
    property bool active: false
    readonly property bool hovered: area.containsMouse

    signal clicked

    implicitWidth: label.implicitWidth + 20
    implicitHeight: 30
    activeFocusOnTab: true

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
    Accessible.checkable: root.active
    Accessible.checked: root.active
    Accessible.onPressAction: root.clicked()

    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: 9
        color: area.containsMouse ? Theme.overlayHoverFill : "#00000000"
        border.width: root.activeFocus ? 2 : 0
        border.color: Theme.overlayMint

        Behavior on color {
            ColorAnimation {
                duration: Theme.colourFade
            }
        }
    }

    Text {
        id: label

        objectName: "label"
        x: 10
        width: Math.max(root.width - 20, 0)
        height: 30
        text: root.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(12.5)
        font.weight: Font.DemiBold
        color: root.active ? Theme.overlayMint : Theme.overlayInk
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
