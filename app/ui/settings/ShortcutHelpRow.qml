pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// One line of the keyboard and mouse help: the keys in a key cap, then what they do.
Item {
    id: row

    property string keys: ""
    property string action: ""

    height: 32

    Rectangle {
        id: cap

        x: 14
        y: (row.height - 22) / 2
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
        x: cap.x + cap.width + 10
        width: Math.max(row.width - x - 12, 0)
        height: row.height
        verticalAlignment: Text.AlignVCenter
        text: row.action
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        font.family: Theme.fontBody
        font.pixelSize: 13
        color: Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
