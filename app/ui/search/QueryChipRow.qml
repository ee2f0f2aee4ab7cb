import QtQuick
import VornPdf
import VornPdf.Controller

// How the query was read: one chip per part of the typed text, then one per reading the search
// added. Each chip carries a cross that asks the controller to search without that part; the
// controller works out what the part was, so the row only reports the chip's position. Chips that
// reach past the right edge are cut off; nothing wraps or scrolls.
// No `pragma ComponentBehavior: Bound`: the main view loads this through a Loader.
Item {
    id: row

    objectName: "query_chip_row"

    // Rows with the roles key, label, text and plain_term.
    property var model: null

    implicitHeight: 30
    clip: true

    Row {
        id: chips

        objectName: "query_chips"
        spacing: 6

        Repeater {
            id: repeater

            model: row.model

            delegate: Rectangle {
                id: chip

                required property int index
                required property string label
                required property string text
                required property bool plain_term

                readonly property string remove_label: "Remove " + chip.text
                readonly property real left_padding: chip.plain_term ? 2 : 8
                readonly property real preferred_width: chip.left_padding
                    + (chip.label !== "" ? kind_label.implicitWidth + 5 : 0)
                    + chip_text.implicitWidth + 5 + 18 + 3

                objectName: "query_chip_" + chip.index
                y: 3
                width: Math.min(chip.preferred_width, row.width)
                height: 24
                radius: 8
                color: chip.plain_term ? "transparent" : Theme.surface
                border.width: chip.plain_term ? 0 : 1
                border.color: Theme.fieldBorder

                Text {
                    id: kind_label

                    objectName: "chip_kind"
                    visible: chip.label !== ""
                    x: chip.left_padding
                    height: 24
                    text: chip.label
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.fontBody
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.placeholder
                    Accessible.role: Accessible.StaticText
                    Accessible.name: chip.label
                    Accessible.ignored: !kind_label.visible
                }

                Text {
                    id: chip_text

                    objectName: "chip_text"
                    x: chip.left_padding + (kind_label.visible ? kind_label.implicitWidth + 5 : 0)
                    width: Math.max(remove_button.x - 5 - chip_text.x, 0)
                    height: 24
                    text: chip.text
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                    font.family: Theme.fontBody
                    font.pixelSize: 12
                    font.weight: chip.plain_term ? Font.Normal : Font.DemiBold
                    color: chip.plain_term ? Theme.placeholder : Theme.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: chip.text
                }

                TooltipIconButton {
                    id: remove_button

                    objectName: "chip_remove"
                    x: chip.width - 3 - 18
                    y: 3
                    size: 18
                    glyph: 0
                    glyphSize: 12
                    overlay: false
                    tooltip: chip.remove_label
                    onClicked: Bridge.remove_query_chip(chip.index)
                }
            }
        }
    }
}
