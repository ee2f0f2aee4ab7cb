// No `pragma ComponentBehavior: Bound`: Qt 6.4 refuses to build its bound components in Loaders.
import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The pinned pages as chips, in pin order: a push pin, the pin's label, its page and an Unpin
// button. The border and the pin tell where the page is shown: teal on the left, amber on the
// right. A click opens the page (in the active pane while comparing), a right-click opens the
// pin's menu. The chips look the same in both themes: dark glass over the page. The controller
// refuses a ninth pin; the strip shows whatever rows it is given. Chips that find no room are
// gathered behind a last "+N" chip whose menu opens them, so every pin stays within reach.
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
    // The chips left out, behind the "+N" chip.
    readonly property int hidden_count: {
        let n = 0
        for (let i = 0; i < strip.label_widths.length; ++i) {
            if (strip.label_widths[i] < 0)
                ++n
        }
        return n
    }
    // The room the "+N" chip takes while chips are left out.
    readonly property real more_width: 40

    // Bumped as chips come and go, so the layout sees every chip that exists.
    property int chip_revision: 0

    // The chips from the left at their natural widths while they fit. Otherwise the longest
    // labels give way first, each down to a floor of about five letters (a label shorter than
    // that is never cut), so a label is shortened only by what does not fit. Chips that do not
    // fit even so are left out whole, and the "+N" chip takes their place: nothing runs past
    // `available_width`.
    function layout_labels() {
        let revision = strip.chip_revision
        const natural = [], floor = [], fixed = []
        for (let i = 0; i < chips.count; ++i) {
            const c = chips.itemAt(i)
            natural.push(c ? c.label_room : 0)
            floor.push(c ? Math.min(c.label_room, strip.label_floor) : 0)
            fixed.push(c ? c.fixed_width : 0)
        }
        // How many chips fit with their labels at the floor; when some do not, the "+N" chip
        // needs its room too.
        const fitting = room_for => {
            let shown = 0, used = 0
            while (shown < natural.length) {
                const need = used + (shown > 0 ? strip.spacing : 0) + fixed[shown] + floor[shown]
                if (need > room_for + 0.01)
                    break
                used = need
                ++shown
            }
            return { shown: shown, used: used }
        }
        let chips_room = strip.available_width
        let fit = fitting(chips_room)
        if (fit.shown < natural.length) {
            chips_room = strip.available_width - strip.more_width - strip.spacing
            fit = fitting(chips_room)
        }
        const shown = fit.shown
        let room = chips_room - fit.used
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

    // The chips left out, as the "+N" menu names them.
    function hidden_rows() {
        const rows = []
        for (let i = 0; i < strip.label_widths.length; ++i) {
            const c = chips.itemAt(i)
            if (c && strip.label_widths[i] < 0)
                rows.push({ index: i, name: c.label !== "" ? c.label : c.file_name, page: c.page,
                            text: (c.label !== "" ? c.label : c.file_name) + " \u00b7 p." + c.page })
        }
        return rows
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

    // The pins that find no room: a click lists them, and choosing one opens it as its chip would.
    Rectangle {
        id: more_chip

        objectName: "more_pins_chip"
        property Controls.Menu open_menu: null

        visible: strip.hidden_count > 0
        width: strip.more_width
        height: 28
        radius: 9
        color: more_area.containsMouse ? Theme.overlayGlassHovered : Theme.overlayGlass
        border.color: Theme.overlayHairline
        border.width: 1
        Behavior on color {
            ColorAnimation { duration: Theme.colourFade }
        }

        function show_menu() {
            if (more_chip.open_menu !== null)
                more_chip.open_menu.close()
            const menu = more_menu_component.createObject(more_chip)
            more_chip.open_menu = menu
            // Below the chip, its right edge under the chip's: the chip stands near the bar's
            // right end, and a menu running past the window would cut its page numbers off.
            menu.popup(Math.min(0, more_chip.width - menu.implicitWidth), more_chip.height + 4)
        }

        Text {
            objectName: "more_pins_text"
            anchors.centerIn: parent
            text: "+" + strip.hidden_count
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.overlayInk
        }

        MouseArea {
            id: more_area

            objectName: "more_pins_area"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: more_chip.show_menu()
            Accessible.role: Accessible.Button
            Accessible.name: strip.hidden_count === 1 ? "1 more pinned page" : strip.hidden_count + " more pinned pages"
            Accessible.onPressAction: more_chip.show_menu()
        }

        Component {
            id: more_menu_component

            Controls.Menu {
                id: more_menu

                modal: false
                closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
                onClosed: {
                    if (more_chip.open_menu === more_menu)
                        more_chip.open_menu = null
                    more_menu.destroy()
                }

                Instantiator {
                    model: strip.hidden_rows()
                    onObjectAdded: (index, object) => more_menu.insertItem(index, object)
                    onObjectRemoved: (index, object) => more_menu.removeItem(object)

                    Controls.MenuItem {
                        id: more_entry

                        required property var modelData

                        objectName: "more_pins_entry"
                        text: modelData.text
                        onTriggered: Bridge.open_pin(modelData.index, strip.open_side())

                        // A long label gives way, never the page: each entry names its page, as
                        // the chips do.
                        contentItem: Item {
                            implicitWidth: entry_name.implicitWidth + entry_page.implicitWidth
                            implicitHeight: Math.max(entry_name.implicitHeight, entry_page.implicitHeight)

                            Text {
                                id: entry_name

                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(0, Math.min(implicitWidth, parent.width - entry_page.implicitWidth))
                                text: more_entry.modelData.name
                                textFormat: Text.PlainText
                                font: more_entry.font
                                color: more_entry.palette.windowText
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                            }

                            Text {
                                id: entry_page

                                objectName: "more_pins_page"
                                anchors.verticalCenter: parent.verticalCenter
                                x: entry_name.width
                                text: " \u00b7 p." + more_entry.modelData.page
                                textFormat: Text.PlainText
                                font: more_entry.font
                                color: more_entry.palette.windowText
                            }
                        }
                    }
                }
            }
        }
    }
}
