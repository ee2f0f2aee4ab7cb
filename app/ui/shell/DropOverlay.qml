pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf

// Shown while files are dragged over the window. It only tells what a drop does: the window's
// event filter takes the drag and the drop, so nothing here handles input.
Item {
    id: overlay

    readonly property real card_width: Math.min(overlay.width - 48, 440)

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
    }

    NinePatchShadow {
        target: card
        kind: "drop"
    }

    Rectangle {
        id: card

        objectName: "drop_card"
        x: (overlay.width - overlay.card_width) / 2
        y: (overlay.height - 140) / 2
        width: overlay.card_width
        height: 140
        radius: 18
        color: Theme.card
        border.width: 2
        border.color: Theme.accent
        Accessible.role: Accessible.Grouping
        Accessible.name: "Drop to index or open"

        ColumnLayout {
            x: 24
            width: card.width - 48
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Text {
                Layout.fillWidth: true
                text: "Drop to index or open"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.fontDisplay
                font.pixelSize: 20
                font.weight: 700
                color: Theme.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                Layout.fillWidth: true
                text: "Drop a folder to add it to your search index, or drop a PDF to open it in the viewer."
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: Theme.fontBody
                font.pixelSize: 13
                color: Theme.glyph
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
