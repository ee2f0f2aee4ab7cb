pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// A search option that is on or off ("File names", "Match case", "Exact"). It shows `checked`
// and reports a click, Space or Return as `toggled(!checked)`; the owner stores the new state.
Item {
    id: chip

    property string label: ""
    property bool checked: false
    signal toggled(bool on)

    implicitWidth: text.implicitWidth + 38
    implicitHeight: 30
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: chip.label
    Accessible.checkable: true
    Accessible.checked: chip.checked
    Accessible.onToggleAction: chip.toggled(!chip.checked)
    Accessible.onPressAction: chip.toggled(!chip.checked)

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            chip.toggled(!chip.checked)
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: area.containsMouse ? Theme.surface : "transparent"
        border.width: chip.activeFocus ? 1.5 : 0
        border.color: Theme.accent
        Behavior on color { ColorAnimation { duration: 140 } }
    }

    Rectangle {
        x: 9
        y: 9
        width: 12
        height: 12
        radius: 6
        color: chip.checked ? Theme.accentWash : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }

        Rectangle {
            x: 3
            y: 3
            width: 6
            height: 6
            radius: 3
            color: chip.checked ? Theme.accent : Theme.fieldBorder
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }

    Text {
        id: text

        x: 28
        width: Math.max(0, chip.width - 38)
        height: 30
        text: chip.label
        elide: Text.ElideRight
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.fontBody
        font.pixelSize: 13
        font.weight: Font.Medium
        color: chip.checked || area.containsMouse ? Theme.ink : Theme.placeholder
        Behavior on color { ColorAnimation { duration: 140 } }
        Accessible.role: Accessible.StaticText
        Accessible.name: chip.label
    }

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.toggled(!chip.checked)
    }
}
