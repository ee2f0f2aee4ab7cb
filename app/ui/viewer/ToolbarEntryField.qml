pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// The one-line field that replaces the page label or the zoom label while the user types a page
// number or a zoom percentage. It starts focused with its whole text selected, so typing replaces
// the shown value. Return reports `accepted`, Escape `cancelled`; losing the focus for any other
// reason reports `abandoned`, and the host ends the entry without applying the text.
Rectangle {
    id: root

    property string initialText: ""
    property real fontSize: 13
    property string label: ""
    readonly property alias input: input

    signal accepted(string text)
    signal cancelled
    signal abandoned

    implicitHeight: 30
    color: "#080f11"
    radius: 8
    border.width: 1.5
    border.color: Theme.overlayMint

    TextInput {
        id: input

        objectName: "input"
        anchors.fill: parent
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(root.fontSize)
        font.weight: Font.DemiBold
        color: Theme.overlayInk
        selectedTextColor: Theme.overlayInk
        selectionColor: Theme.amberWash
        selectByMouse: true

        onAccepted: root.accepted(input.text)
        onActiveFocusChanged: if (!input.activeFocus) root.abandoned()

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true;
                root.cancelled();
            } else {
                event.accepted = false;
            }
        }

        Accessible.role: Accessible.EditableText
        Accessible.name: root.label
        Accessible.description: input.text
        Accessible.editable: true
        Accessible.readOnly: false
    }

    Component.onCompleted: {
        input.text = root.initialText;
        input.forceActiveFocus();
        input.selectAll();
    }
}
