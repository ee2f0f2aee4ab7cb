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
    // Each chip's label width, or -1 for a chip left out: see layout_labels.
    readonly property var label_widths: strip.layout_labels()

    // Bumped as chips come and go, so the layout sees every chip that exists.
    property int chip_revision: 0

    // The chips from the left at their natural widths while they fit. Otherwise the longest
    // labels give way first, each down to a floor of about five letters (a label shorter than
    // that is never cut), so a label is shortened only by what does not fit. Chips that do not
    // fit even so are left out whole: nothing runs past `available_width`.
    function layout_labels() {
        let revision = strip.chip_revision
        const natural = [], floor = [], fixed = []
        for (let i = 0; i < chips.count; ++i) {
            const c = chips.itemAt(i)
            natural.push(c ? c.label_room : 0)
            floor.push(c ? Math.min(c.label_room, strip.label_floor) : 0)
            fixed.push(c ? c.fixed_width : 0)
        }
        // How many chips fit with their labels at the floor.
        let shown = 0, used = 0
        while (shown < natural.length) {
            const need = used + (shown > 0 ? strip.spacing : 0) + fixed[shown] + floor[shown]
            if (need > strip.available_width + 0.01)
                break
            used = need
            ++shown
        }
        let room = strip.available_width - used
        for (let i = 0; i < shown; ++i)
            room += floor[i]
        // The largest cap on the label widths that fits the room.
        const width_at = cap => {
            let total = 0
            for (let i = 0; i < shown; ++i)
                total += Math.max(floor[i], Math.min(natural[i], cap))
            return total
        }
        let cap = 0
        for (let i = 0; i < shown; ++i)
            cap = Math.max(cap, natural[i])
        if (width_at(cap) > room) {
            let low = 0, high = cap
            for (let step = 0; step < 40; ++step) {
                const mid = (low + high) / 2
                if (width_at(mid) <= room)
                    low = mid
                else
                    high = mid
            }
            cap = Math.floor(low)
        }
        const widths = []
        for (let i = 0; i < natural.length; ++i)
            widths.push(i < shown ? Math.max(floor[i], Math.min(natural[i], cap)) : -1)
        return widths
    }

    // The narrowest a label is cut to: an ellipsis after about five letters.
    readonly property real label_floor: 40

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
            readonly property real fixed_width: Math.ceil(12 + 13 + 6 + page_text.implicitWidth + 6 + 20
                + (chip.label !== "" ? 6 : 0) - 0.001)
            readonly property real label_room: chip.label !== "" ? Math.ceil(label_text.implicitWidth) : 0
            readonly property real given_label_width: strip.label_widths[chip.index] ?? chip.label_room
            readonly property real preferred_width: chip.fixed_width + chip.label_room
            visible: chip.given_label_width >= 0
            width: chip.fixed_width + Math.max(chip.given_label_width, 0)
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
