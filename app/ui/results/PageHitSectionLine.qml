// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
import QtQuick
import VornPdf

// The line above a snippet that places the page in its document: an optional region chip, the
// section heading, its parent heading (muted, takes the spare width) and an optional page range
// at the right end. Chip and range never shrink; the heading keeps at least 120 px (or its own
// width if less) where the line has that room, and never runs past the line's end; the parent
// heading gives way first.
Item {
    id: line

    property string section_title: ""
    property string parent_section: ""
    property string region_label: ""
    property string page_range_text: ""

    readonly property bool has_chip: line.region_label !== ""
    readonly property bool has_range: line.page_range_text !== ""
    readonly property real chip_width: line.has_chip ? chip_slot.item.width : 0
    readonly property real range_width: line.has_range ? Math.ceil(range_slot.item.implicitWidth) : 0
    readonly property real title_natural: Math.ceil(title.implicitWidth)
    readonly property real title_minimum: Math.min(line.title_natural, 120)
    readonly property real parent_natural: Math.ceil(parent_text.implicitWidth)
    readonly property int cells: 2 + (line.has_chip ? 1 : 0) + (line.has_range ? 1 : 0)
    // Width left to the two headings.
    readonly property real free_width: line.width - line.chip_width - line.range_width - 6 * (line.cells - 1)
    readonly property real title_width: Math.min(
        Math.max(line.title_minimum, Math.min(line.title_natural, line.free_width)),
        Math.max(line.free_width, 0))
    readonly property real parent_width: Math.max(line.free_width - line.title_width, 0)

    implicitWidth: line.chip_width + line.title_minimum + line.range_width + 6 * (line.cells - 1)
    implicitHeight: Math.max(line.has_chip ? 17 : 0, Math.ceil(title.implicitHeight),
                             Math.ceil(parent_text.implicitHeight),
                             line.has_range ? Math.ceil(range_slot.item.implicitHeight) : 0)
    height: implicitHeight

    Loader {
        id: chip_slot

        objectName: "region_chip_slot"
        active: line.has_chip
        y: 1
        sourceComponent: Rectangle {
            objectName: "region_chip"
            width: Math.ceil(chip_text.implicitWidth) + 10
            height: 17
            radius: 5
            color: "transparent"
            border.width: 1
            border.color: Theme.fieldBorder

            Text {
                id: chip_text

                x: (parent.width - width) / 2
                y: (17 - height) / 2
                text: line.region_label
                textFormat: Text.PlainText
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(10.5)
                font.weight: Font.DemiBold
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: line.region_label
            }
        }
    }

    Text {
        id: title

        objectName: "section_title"
        x: line.has_chip ? line.chip_width + 6 : 0
        width: line.title_width
        height: line.height
        text: line.section_title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        font.family: Theme.fontBody
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: line.section_title
    }

    Text {
        id: parent_text

        objectName: "parent_section"
        x: title.x + title.width + 6
        width: line.parent_width
        height: line.height
        verticalAlignment: Text.AlignVCenter
        text: line.parent_section
        textFormat: Text.PlainText
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        font.family: Theme.fontBody
        font.pixelSize: 12
        color: Theme.placeholder
        Accessible.role: Accessible.StaticText
        Accessible.name: line.parent_section
    }

    Loader {
        id: range_slot

        objectName: "page_range_slot"
        active: line.has_range
        x: line.width - line.range_width
        sourceComponent: Text {
            objectName: "page_range"
            height: line.height
            verticalAlignment: Text.AlignVCenter
            text: line.page_range_text
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(11.5)
            color: Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: line.page_range_text
        }
    }
}
