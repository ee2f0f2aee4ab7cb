pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// The message of an empty list area: a large heading and a muted explanation, wrapped to the area
// and centred as one block 20 px above the middle.
Item {
    id: root

    property string title: ""
    property string body: ""

    implicitWidth: Math.max(heading.implicitWidth, explanation.implicitWidth) + 72
    implicitHeight: heading.height + explanation.height + 50

    Column {
        id: block

        x: 36
        width: Math.max(root.width - 72, 0)
        y: Math.round((root.height - 40 - block.height) / 2)
        spacing: 10

        Text {
            id: heading

            width: block.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.fontDisplay
            font.pixelSize: Theme.textHeading
            font.weight: Font.Bold
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: root.title
        }

        Text {
            id: explanation

            width: block.width
            text: root.body
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.fontBody
            font.pixelSize: 14
            color: Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: root.body
        }
    }
}
