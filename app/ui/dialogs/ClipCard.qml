pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import VornPdf
import VornPdf.Controller

// One floated clip: the picture at the card's size, a thin frame and, while the pointer is on
// the card, a toolbar (move handle, away opacity, open page, close) and a resize grip. Dragging
// the body moves the whole window; the handle moves this clip (the controller snaps it to the
// others on release); the grip resizes it keeping its aspect, never below 132 x 56. Fixed colours
// in both themes.
Item {
    id: card

    property int card_index: 0
    // The card's row: image, label, x, y, width, height.
    property var clip: null
    // The clips window (away opacity, preview); null in a bare test scene.
    property var clips_window: null
    property real drag_dx: 0
    property real drag_dy: 0
    readonly property real clip_width: card.clip ? card.clip.width : 0
    readonly property real clip_height: card.clip ? card.clip.height : 0
    readonly property real away_opacity: card.clips_window ? card.clips_window.away_opacity : 1.0
    readonly property string away_hint: "Opacity away from the board: " + Math.round(card.away_opacity * 100)
        + "% (or scroll)"
    readonly property bool hovered: pointer.containsMouse
    readonly property bool show_toolbar: pointer.containsMouse || handle_area.pressed

    x: (card.clip ? card.clip.x : 0) + card.drag_dx
    y: (card.clip ? card.clip.y : 0) + card.drag_dy
    width: card.clip_width
    height: card.clip_height

    Accessible.role: Accessible.Graphic
    Accessible.name: card.clip ? card.clip.label : ""

    function open_page() {
        Bridge.open_clip_page(card.card_index)
    }

    function close_clip() {
        Bridge.remove_clip(card.card_index)
    }

    // The ladder 1.0 -> 0.85 -> 0.7 -> 0.55 -> 0.4 -> 1.0, on the single-precision value.
    function next_away_opacity(current) {
        const c = Math.fround(current)
        if (c > Math.fround(0.9))
            return 0.85
        if (c > Math.fround(0.75))
            return 0.7
        if (c > Math.fround(0.6))
            return 0.55
        if (c > Math.fround(0.45))
            return 0.4
        return 1.0
    }

    function set_away_opacity(value) {
        if (!card.clips_window)
            return
        card.clips_window.away_opacity = Math.fround(value)
        card.clips_window.preview_away_opacity()
    }

    function cycle_away_opacity() {
        card.set_away_opacity(card.next_away_opacity(card.away_opacity))
    }

    function wheel_away_opacity(delta_y) {
        const step = delta_y > 0 ? 0.05 : -0.05
        card.set_away_opacity(Math.max(0.2, Math.min(1.0, card.away_opacity + step)))
    }

    // The grip's wish for a drag of (dx, dy): the aspect kept, the larger of the two asks, and
    // never narrower than 132 or lower than 56.
    function resized(dx, dy) {
        const aspect = card.clip_width / Math.max(card.clip_height, 1)
        const w = Math.max(56 * aspect, 132, card.clip_width + dx, (card.clip_height + dy) * aspect)
        return Qt.size(w, w / aspect)
    }

    Item {
        objectName: "clip_region"
        anchors.fill: parent
        clip: true

        // Drags of more than 8 px on the body move the window; shorter ones, clicks and
        // double-clicks stay with the card.
        MouseArea {
            id: pointer

            objectName: "card_pointer"
            property point press_point: Qt.point(0, 0)
            property bool moving_window: false

            anchors.fill: parent
            hoverEnabled: true
            onPressed: mouse => {
                pointer.press_point = Qt.point(mouse.x, mouse.y)
                pointer.moving_window = false
            }
            onPositionChanged: mouse => {
                if (!pointer.pressed || pointer.moving_window || handle_area.pressed || grip_area.pressed)
                    return
                if (Math.abs(mouse.x - pointer.press_point.x) > 8
                        || Math.abs(mouse.y - pointer.press_point.y) > 8) {
                    pointer.moving_window = true
                    if (card.Window.window)
                        card.Window.window.startSystemMove()
                }
            }
            onDoubleClicked: card.open_page()
            onWheel: wheel => {
                card.wheel_away_opacity(wheel.angleDelta.y)
                wheel.accepted = true
            }

            PageImage {
                objectName: "picture"
                anchors.fill: parent
                opacity: card.clips_window ? card.clips_window.board_opacity : 1.0
                Accessible.role: Accessible.Graphic

                Binding on image {
                    when: card.clip !== null
                    value: card.clip ? card.clip.image : null
                }

                Behavior on opacity {
                    NumberAnimation {
                        duration: 180
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: Theme.overlayHairline
                radius: 4
            }

            Item {
                objectName: "toolbar"
                x: Math.max(card.width - 114 - 4, 2)
                y: 4
                width: 114
                height: 30
                opacity: card.show_toolbar ? 1 : 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: 120
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    color: Theme.overlayGlass
                    border.width: 1
                    border.color: Theme.overlayHairline
                    radius: 9
                }

                Rectangle {
                    id: move_handle

                    objectName: "move_handle"
                    x: 1
                    y: 1
                    width: 28
                    height: 28
                    radius: 8
                    color: handle_area.containsMouse || handle_area.pressed ? Theme.overlayHoverFill
                                                                            : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: "Move this clip"

                    IconGlyph {
                        x: 6.5
                        y: 6.5
                        kind: 23
                        size: 15
                        color: handle_area.containsMouse || handle_area.pressed ? Theme.overlayGlyphHovered
                                                                                : Theme.overlayGlyph
                    }

                    // The card follows the pointer freely; the controller snaps it on release.
                    MouseArea {
                        id: handle_area

                        objectName: "move_handle_area"
                        property point press_point: Qt.point(0, 0)

                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.SizeAllCursor
                        onPressed: mouse => handle_area.press_point = Qt.point(mouse.x, mouse.y)
                        onPositionChanged: mouse => {
                            if (!handle_area.pressed)
                                return
                            card.drag_dx += mouse.x - handle_area.press_point.x
                            card.drag_dy += mouse.y - handle_area.press_point.y
                        }
                        onReleased: {
                            if (card.clip)
                                Bridge.move_clip(card.card_index, card.clip.x + card.drag_dx,
                                                 card.clip.y + card.drag_dy)
                            card.drag_dx = 0
                            card.drag_dy = 0
                        }
                        onCanceled: {
                            card.drag_dx = 0
                            card.drag_dy = 0
                        }
                    }
                }

                // The buttons' tooltips have windows of their own: a narrow board would cut them
                // at its edge.
                TooltipIconButton {
                    objectName: "opacity_button"
                    x: 29
                    y: 1
                    size: 28
                    glyph: 9
                    glyphSize: 15
                    overlay: true
                    tooltipWindow: true
                    tooltip: card.away_hint
                    onClicked: card.cycle_away_opacity()
                }

                TooltipIconButton {
                    objectName: "open_button"
                    x: 57
                    y: 1
                    size: 28
                    glyph: 11
                    glyphSize: 15
                    overlay: true
                    tooltipWindow: true
                    tooltip: "Open this page"
                    onClicked: card.open_page()
                }

                TooltipIconButton {
                    objectName: "close_button"
                    x: 85
                    y: 1
                    size: 28
                    glyph: 0
                    glyphSize: 15
                    overlay: true
                    tooltipWindow: true
                    tooltip: "Close this clip"
                    onClicked: card.close_clip()
                }
            }

            Item {
                objectName: "resize_grip"
                x: card.width - 18
                y: card.height - 18
                width: 18
                height: 18
                opacity: pointer.containsMouse || grip_area.pressed ? 1 : 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: 120
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    color: Theme.overlayGlass
                    radius: 6
                }

                ClipSafeShape {
                    anchors.fill: parent
                    ShapePath {
                        strokeColor: grip_area.containsMouse || grip_area.pressed ? Theme.overlayGlyphHovered
                                                                                  : Theme.overlayGlyph
                        strokeWidth: 1.5
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        PathSvg {
                            path: "M14 6L6 14M14 10L10 14"
                        }
                    }
                }

                MouseArea {
                    id: grip_area

                    objectName: "grip_area"
                    property point press_point: Qt.point(0, 0)

                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.SizeFDiagCursor
                    onPressed: mouse => grip_area.press_point = Qt.point(mouse.x, mouse.y)
                    onPositionChanged: mouse => {
                        if (!grip_area.pressed)
                            return
                        const size = card.resized(mouse.x - grip_area.press_point.x,
                                                  mouse.y - grip_area.press_point.y)
                        Bridge.resize_clip(card.card_index, size.width, size.height)
                    }
                }
            }
        }
    }
}
