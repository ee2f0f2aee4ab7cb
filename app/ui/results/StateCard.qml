pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// The frame every state card of the results pane shares: a large heading, a muted paragraph and
// the card's own blocks under them, 36 px in from both sides, 10 px apart, with 40 px of room
// below. The pane centres the card, so the column sits a little above the middle.
Item {
    id: card

    property string title: ""
    property string body: ""
    // The card's blocks, stacked under the paragraph.
    default property alias blocks: blocks_column.data
    readonly property real content_width: Math.max(card.width - 72, 0)

    implicitHeight: column.height + 40
    implicitWidth: Math.max(heading.implicitWidth, paragraph.implicitWidth, blocks_column.implicitWidth) + 72

    Column {
        id: column

        x: 36
        width: card.content_width
        spacing: 10

        Text {
            id: heading

            objectName: "state_title"
            width: column.width
            text: card.title
            textFormat: Text.PlainText
            // Breaks inside a word wider than the column (a long query, say) instead of running
            // past it.
            wrapMode: Text.Wrap
            font.family: Theme.fontDisplay
            font.pixelSize: Theme.textHeading
            font.weight: Font.Bold
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: card.title
        }

        Text {
            id: paragraph

            objectName: "state_body"
            width: column.width
            text: card.body
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.fontBody
            font.pixelSize: 14
            color: Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: card.body
        }

        Column {
            id: blocks_column

            width: column.width
            spacing: 10
        }
    }
}
