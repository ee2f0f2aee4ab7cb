// No `pragma ComponentBehavior: Bound`: Qt 6.4 refuses to build its bound components in Loaders.
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// The pinned pages as chips, in pin order: a push pin, the pin's label, its page and an Unpin
// button. The border and the pin tell where the page is shown: teal on the left, amber on the
// right. A click opens the page (in the active pane while comparing), a right-click opens the
// pin's menu. The chips look the same in both themes: dark glass over the page. The controller
// refuses a ninth pin; the strip shows whatever rows it is given.
RowLayout {
    id: strip

    property var model: AppState.pin_rows
    property bool compare_open: AppState.compare_open
    property int active_pane: AppState.active_pane
    readonly property int chip_count: chips.count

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
            Layout.preferredHeight: 28
            Layout.preferredWidth: chip_row.implicitWidth + 12
            Layout.maximumWidth: chip_row.implicitWidth + 12
            Layout.minimumWidth: 13 + 20 + 30 + page_text.implicitWidth + Math.min(label_text.implicitWidth, 12)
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

            RowLayout {
                id: chip_row

                anchors.fill: parent
                anchors.leftMargin: 9
                anchors.rightMargin: 3
                spacing: 6

                IconGlyph {
                    objectName: "pin_glyph"
                    Layout.preferredWidth: 13
                    Layout.preferredHeight: 13
                    Layout.alignment: Qt.AlignVCenter
                    kind: 18
                    size: 13
                    lineWidth: 2
                    color: chip.shown_in === 1 ? Theme.paneOneSide : Theme.overlayMint
                }

                Text {
                    id: label_text

                    objectName: "pin_label"
                    Layout.fillWidth: true
                    Layout.preferredWidth: implicitWidth
                    Layout.maximumWidth: implicitWidth
                    Layout.fillHeight: true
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
                    Layout.fillHeight: true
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
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    Layout.alignment: Qt.AlignVCenter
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
