// No `pragma ComponentBehavior: Bound`: Qt 6.4 refuses to build its bound components in Loaders.
import QtQuick
import VornPdf
import VornPdf.Controller

// The pinned pages as chips, in pin order: a push pin, the pin's label, its page and an Unpin
// button. The border and the pin tell where the page is shown: teal on the left, amber on the
// right. A click opens the page (in the active pane while comparing), a right-click opens the
// pin's menu. The chips look the same in both themes: dark glass over the page. The controller
// refuses a ninth pin; the strip shows whatever rows it is given.
Row {
    id: strip

    property var model: AppState.pin_rows
    // The room the bar leaves for the chips; they shorten their labels to fit when they can.
    property real available_width: 1e9
    property bool compare_open: AppState.compare_open
    property int active_pane: AppState.active_pane
    readonly property int chip_count: chips.count
    // Every chip's preferred and shortest widths, summed with the gaps between them.
    readonly property real preferred_total: strip.total_of(true)
    readonly property real shortest_total: strip.total_of(false)
    // Share of the label room each chip keeps: 1 while everything fits.
    readonly property real label_share: strip.preferred_total <= strip.available_width ? 1
        : Math.max(0, (strip.available_width - strip.shortest_total)
                   / Math.max(strip.preferred_total - strip.shortest_total, 1))

    // Bumped as chips come and go, so the totals see every chip that exists.
    property int chip_revision: 0

    function total_of(preferred) {
        let total = strip.chip_revision * 0
        for (let i = 0; i < chips.count; ++i) {
            const c = chips.itemAt(i)
            if (c)
                total += (preferred ? c.preferred_width : c.shortest_width) + (i > 0 ? strip.spacing : 0)
        }
        return total
    }

    function chip(index) {
        return chips.itemAt(index)
    }

    // What a chip's tooltip says: the PDF and page, and while comparing, where the page is shown
    // or where a click would open it.
    function tooltip_text(file_name, page, shown_in) {
        let text = file_name + ", page " + page
        if (!strip.compare_open)
            return text
        if (shown_in === 0)
            return text + " \u00b7 on the left"
        if (shown_in === 1)
            return text + " \u00b7 on the right"
        return text + " \u00b7 opens " + (strip.active_pane === 1 ? "on the right" : "on the left")
    }

    // A click opens the pin in the active pane while comparing, else on the left.
    function open_side() {
        return strip.compare_open && strip.active_pane === 1 ? 1 : 0
    }

    spacing: 8

    Repeater {
        id: chips

        model: strip.model
        onItemAdded: strip.chip_revision += 1
        onItemRemoved: strip.chip_revision += 1

        delegate: Rectangle {
            id: chip

            required property int index
            required property string file_name
            required property string label
            required property int page
            required property int shown_in
            property PinnedPageMenu open_menu: null
            readonly property bool hovered: chip_area.containsMouse
            readonly property string tooltip_text: strip.tooltip_text(chip.file_name, chip.page, chip.shown_in)

            objectName: "pin_chip"
            // Padding 9 + 3, the glyph, the Unpin button and a 6 px gap after every cell but the
            // last; an empty label leaves no cell (and no gap) behind.
            readonly property real fixed_width: 12 + 13 + 6 + page_text.implicitWidth + 6 + 20
                + (chip.label !== "" ? 6 : 0)
            readonly property real label_room: chip.label !== "" ? label_text.implicitWidth : 0
            readonly property real preferred_width: chip.fixed_width + chip.label_room
            readonly property real shortest_width: chip.fixed_width + Math.min(chip.label_room, 12)
            width: Math.ceil(chip.shortest_width + (chip.preferred_width - chip.shortest_width) * strip.label_share - 0.001)
            height: 28
            radius: 9
            color: chip.hovered ? Theme.overlayGlassHovered : Theme.overlayGlass
            border.color: chip.shown_in === 0 ? Theme.overlayMint
                : chip.shown_in === 1 ? Theme.paneOneSide : Theme.overlayHairline
            border.width: chip.shown_in >= 0 ? 1.5 : 1
            Behavior on color {
                ColorAnimation { duration: Theme.colourFade }
            }

            function show_menu(x, y) {
                if (chip.open_menu !== null)
                    chip.open_menu.close()
                const menu = menu_component.createObject(chip, { compare_open: strip.compare_open })
                chip.open_menu = menu
                menu.popup(x, y)
            }

            Component {
                id: menu_component

                PinnedPageMenu {
                    id: menu

                    onOpen_chosen: side => Bridge.open_pin(chip.index, side)
                    onUnpin_chosen: Bridge.unpin(chip.index)
                    onClosed: {
                        if (chip.open_menu === menu)
                            chip.open_menu = null
                        menu.destroy()
                    }
                }
            }

            MouseArea {
                id: chip_area

                objectName: "pin_chip_area"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Bridge.open_pin(chip.index, strip.open_side())
                Accessible.role: Accessible.Button
                Accessible.name: chip.label
                Accessible.onPressAction: Bridge.open_pin(chip.index, strip.open_side())
            }

            Row {
                id: chip_row

                x: 9
                height: 28
                spacing: 6

                IconGlyph {
                    objectName: "pin_glyph"
                    anchors.verticalCenter: parent.verticalCenter
                    kind: 18
                    size: 13
                    lineWidth: 2
                    color: chip.shown_in === 1 ? Theme.paneOneSide : Theme.overlayMint
                }

                Text {
                    id: label_text

                    objectName: "pin_label"
                    width: Math.max(chip.width - chip.fixed_width, 0)
                    height: 28
                    text: chip.label
                    textFormat: Text.PlainText
                    font.family: Theme.fontBody
                    font.pixelSize: 12
                    color: Theme.overlayInk
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    visible: chip.label !== ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    id: page_text

                    objectName: "pin_page"
                    height: 28
                    text: " \u00b7 p." + chip.page
                    textFormat: Text.PlainText
                    font.family: Theme.fontBody
                    font.pixelSize: 12
                    color: Theme.overlayMuted
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                TooltipIconButton {
                    objectName: "unpin_button"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    glyph: 0
                    glyphSize: 11
                    overlay: true
                    tooltip: "Unpin"
                    onClicked: Bridge.unpin(chip.index)
                }
            }

            // Right-click anywhere on the chip: the pin's menu.
            MouseArea {
                objectName: "pin_menu_area"
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onPressed: mouse => chip.show_menu(mouse.x, mouse.y)
            }

            Tooltip {
                objectName: "pin_tooltip"
                area: chip_area
                text: chip.tooltip_text
                forceLight: true
            }
        }
    }
}
