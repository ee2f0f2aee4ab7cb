// No `pragma ComponentBehavior: Bound`: Qt 6.4 refuses to build its bound components in Loaders.
import QtQuick
import VornPdf
import VornPdf.Controller

// The thin bar along the top of the viewer stage: the pinned pages on the left, and on the right
// the compare group with "Swap sides" (while comparing) and the "Compare" toggle. It only asks the
// controller; the compare state comes back through `compare_open`. It is given the whole stage and
// places its bar 16 px in from the sides and 14 px from the top, 28 px high; the bar never wraps
// or scrolls: what does not fit is clipped. Outside the bar it takes no input.
Item {
    id: panel

    property var pins: AppState.pin_rows
    property bool compare_open: AppState.compare_open
    property int active_pane: AppState.active_pane
    readonly property alias chip_strip: strip
    readonly property alias pins_bar: bar

    function toggle_compare() {
        Bridge.show_compare_pane(!panel.compare_open)
    }

    Item {
        id: bar

        objectName: "pins_bar"
        x: 16
        y: 14
        width: Math.max(panel.width - 32, 0)
        height: 28
        clip: true

        // The chips from the left; when they need more room than the group leaves, they shorten
        // their labels, and whatever still does not fit is clipped.
        PinnedPageStrip {
            id: strip

            objectName: "pinned_page_strip"
            height: 28
            available_width: Math.max(bar.width - group.width - 8, 0)
            model: panel.pins
            compare_open: panel.compare_open
            active_pane: panel.active_pane
        }

        Rectangle {
            id: group

            objectName: "compare_group"
            x: bar.width - group.width
            width: group_row.implicitWidth
            height: 28
            radius: 9
            color: Theme.overlayGlass
            border.width: 1
            border.color: panel.compare_open ? Theme.overlayMint : Theme.overlayHairline

            Row {
                id: group_row

                Loader {
                    objectName: "swap_sides_slot"
                    active: panel.compare_open
                    visible: active
                    y: 1
                    sourceComponent: TooltipIconButton {
                        objectName: "swap_sides_button"
                        size: 26
                        glyph: 22
                        glyphSize: 14
                        overlay: true
                        tooltip: "Swap sides"
                        onClicked: Bridge.swap_panes()
                    }
                }

                Item {
                    id: toggle

                    objectName: "compare_toggle"
                    width: Math.ceil(toggle_row.implicitWidth)
                    height: 26
                    activeFocusOnTab: true

                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            panel.toggle_compare()
                            event.accepted = true
                        } else {
                            event.accepted = false
                        }
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 9
                        color: toggle_area.containsMouse ? Theme.overlayHoverFill : "#00ffffff"
                        border.color: Theme.overlayMint
                        border.width: toggle.activeFocus ? 2 : 0
                        Behavior on color {
                            ColorAnimation { duration: Theme.colourFade }
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: "Compare"
                        Accessible.checkable: panel.compare_open
                        Accessible.checked: panel.compare_open
                        Accessible.onPressAction: panel.toggle_compare()
                    }

                    MouseArea {
                        id: toggle_area

                        objectName: "compare_toggle_area"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panel.toggle_compare()
                    }

                    Row {
                        id: toggle_row

                        leftPadding: 10
                        rightPadding: 10
                        spacing: 6
                        height: 26

                        IconGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            kind: 20
                            size: 14
                            lineWidth: 2
                            color: panel.compare_open ? Theme.overlayMint : Theme.overlayInk
                        }

                        Text {
                            objectName: "compare_label"
                            height: 26
                            text: "Compare"
                            textFormat: Text.PlainText
                            font.family: Theme.fontBody
                            font.pointSize: Theme.pt(12.5)
                            font.weight: Font.DemiBold
                            verticalAlignment: Text.AlignVCenter
                            color: panel.compare_open ? Theme.overlayMint : Theme.overlayInk
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Compare"
                        }
                    }
                }
            }
        }
    }
}
