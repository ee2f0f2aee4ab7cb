pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Window
import VornPdf
import VornPdf.Controller

// The clips window: floated page areas as cards on a frameless, transparent window that stays
// above other windows. The controller owns the cards' places and sizes the window to their
// bounding box; the cards report moves, resizes, opens and closes through the bridge. It looks
// the same in both themes. Away from the board the pictures fade to `away_opacity`. A board
// larger than the screen's free area gets a window of that area's size, which scrolls, its bars
// beside the cards.
Window {
    id: clips_window

    // ClipItem rows (image, label, x, y, width, height), handed over at creation.
    property var clips: null
    // The cards' bounding box (logical pixels); the window is as large, or the screen's free area.
    property real board_width: 100
    property real board_height: 100
    property real away_opacity: 1.0
    property bool opacity_preview: false
    readonly property real board_opacity: area.containsMouse && !clips_window.opacity_preview ? 1.0
                                                                                       : clips_window.away_opacity
    readonly property Timer preview_timer: preview_timer
    // The room a scroll bar takes: a window cut to the screen is made this much wider (or taller)
    // than the cards where it can, so the bar stands beside them instead of over their edge.
    readonly property int scroll_bar_room: Math.ceil(Math.max(v_bar.implicitWidth, h_bar.implicitHeight))
    // Whether the cards reach past the window's height (its width): with the other bar shown,
    // the room left for them is that much smaller.
    readonly property bool cut_tall: board_height > height + 0.5
        || (board_width > width + 0.5 && board_height > height - h_bar.implicitHeight + 0.5)
    readonly property bool cut_wide: board_width > width + 0.5
        || (board_height > height + 0.5 && board_width > width - v_bar.implicitWidth + 0.5)

    title: "VornPdf clips"
    color: "transparent"
    width: 100
    height: 100
    // Wayland neither places nor raises tool windows: there it is an ordinary (frameless) window.
    flags: Qt.platform.pluginName.startsWith("wayland")
        ? (Qt.Window | Qt.FramelessWindowHint)
        : (Qt.Tool | Qt.WindowStaysOnTopHint | Qt.FramelessWindowHint)

    // Shows the chosen away opacity under the pointer until 0.9 s after its last change.
    function preview_away_opacity() {
        clips_window.opacity_preview = true
        preview_timer.restart()
    }

    Timer {
        id: preview_timer

        interval: 900
        repeat: true
        running: clips_window.opacity_preview
        onTriggered: clips_window.opacity_preview = false
    }

    MouseArea {
        id: area

        objectName: "board_area"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton

        // Drags belong to the cards (moving a clip or the window): the board scrolls by its bars,
        // which stand beside the view rather than being attached to it (that would make them as
        // inert as the view).
        Flickable {
            id: scroller

            objectName: "clip_scroller"
            anchors.fill: parent
            anchors.rightMargin: v_bar.visible ? v_bar.width : 0
            anchors.bottomMargin: h_bar.visible ? h_bar.height : 0
            interactive: false
            clip: true
            contentWidth: clips_window.board_width
            contentHeight: clips_window.board_height
            boundsBehavior: Flickable.StopAtBounds

            Repeater {
                objectName: "clip_cards"
                model: clips_window.clips

                ClipCard {
                    required property int index
                    required property var model

                    card_index: index
                    clip: model
                    clips_window: clips_window
                }
            }
        }

        Controls.ScrollBar {
            id: v_bar

            objectName: "clip_scroll_bar"
            orientation: Qt.Vertical
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: h_bar.visible ? h_bar.height : 0
            visible: clips_window.cut_tall
            policy: Controls.ScrollBar.AlwaysOn
            size: scroller.height / Math.max(scroller.contentHeight, 1)
            position: scroller.contentY / Math.max(scroller.contentHeight, 1)
            onPositionChanged: scroller.contentY = position * scroller.contentHeight
        }

        Controls.ScrollBar {
            id: h_bar

            objectName: "clip_scroll_bar_across"
            orientation: Qt.Horizontal
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: v_bar.visible ? v_bar.width : 0
            anchors.bottom: parent.bottom
            visible: clips_window.cut_wide
            policy: Controls.ScrollBar.AlwaysOn
            size: scroller.width / Math.max(scroller.contentWidth, 1)
            position: scroller.contentX / Math.max(scroller.contentWidth, 1)
            onPositionChanged: scroller.contentX = position * scroller.contentWidth
        }
    }
}
