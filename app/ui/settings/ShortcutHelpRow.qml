pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// One line of the keyboard and mouse help: the keys in a key cap, then what they do.
Item {
    id: row

    property string keys: ""
    property string action: ""

    // One line is 32 px; a description that needs more lines makes the row taller.
    height: description.lineCount > 1 ? Math.max(32, description.implicitHeight + 14) : 32

    Rectangle {
        id: cap

        x: 14
        y: 5
        width: Math.max(keyText.implicitWidth + 14, 30)
        height: 22
        radius: 6
        color: Theme.hoverFill

        Text {
            id: keyText

            anchors.centerIn: parent
            text: row.keys
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(12.5)
            font.weight: Font.DemiBold
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Text {
        id: description

        objectName: "shortcut_action"
        x: cap.x + cap.width + 10
        y: description.lineCount > 1 ? 7 : (row.height - description.implicitHeight) / 2
        width: Math.max(row.width - x - 12, 0)
        text: row.action
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: Theme.fontBody
        font.pixelSize: 13
        color: Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
