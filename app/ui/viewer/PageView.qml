import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The page area of a viewer pane: a scroll view whose content is the page sheet (white, with a
// soft shadow) holding the rendered page, the match marks and the selection marks, and one touch
// area over the whole content that pans, selects text or an area, zooms on a double click and
// on Control+wheel or a pinch, and opens the page's context menu.
Item {
    id: root

    property Item pane: null

    readonly property real scroll_x: -flick.contentX
    readonly property real scroll_y: -flick.contentY
    readonly property Item sheet: sheet
    readonly property Item touch_area: touch
    readonly property var context_menu: menu

    // The pointer over the page, as fractions of the page (clamped to the page's edges).
    readonly property real pointer_x_norm: Math.min(Math.max(
        (touch.mouseX - root.pane.sheet_x) / Math.max(root.pane.page_width_px, 1), 0), 1)
    readonly property real pointer_y_norm: Math.min(Math.max(
        (touch.mouseY - root.pane.sheet_y) / Math.max(root.pane.page_height_px, 1), 0), 1)
    // Asked of the controller only while the pointer is over a shown page.
    readonly property bool text_under_pointer: touch.containsMouse && root.pane.has_document
        && root.pane.text_at_point(root.pointer_x_norm, root.pointer_y_norm)
    readonly property bool area_cursor: root.pane.area_select_mode
        || (!root.pane.can_pan && !root.text_under_pointer)
    readonly property bool text_cursor: !root.pane.area_select_mode && root.text_under_pointer
    readonly property int cursor_shape: {
        if (root.pane.drag_mode === 2)
            return Qt.ClosedHandCursor
        if (root.pane.drag_mode === 1)
            return root.pane.area_drag ? Qt.CrossCursor : Qt.IBeamCursor
        if (touch.pressed && root.pane.can_pan)
            return Qt.ClosedHandCursor
        if (root.area_cursor)
            return Qt.CrossCursor
        if (root.text_cursor)
            return Qt.IBeamCursor
        return Qt.OpenHandCursor
    }

    function set_offsets(x, y) {
        flick.contentX = -x
        flick.contentY = -y
    }

    function sheet_origin_in_window() {
        return sheet.mapToItem(null, 0, 0)
    }

    // A point of the touch area (content coordinates) in page-area coordinates.
    function to_area_x(x) { return x + root.scroll_x }
    function to_area_y(y) { return y + root.scroll_y }

    function press(mouse) {
        const pane = root.pane
        pane.activate_pane()
        if (mouse.button !== Qt.LeftButton) {
            // The menu belongs to the page area, which does not scroll with the page.
            if (mouse.button === Qt.RightButton && pane.has_document)
                menu.show_at(root.to_area_x(mouse.x), root.to_area_y(mouse.y))
            return
        }
        pane.key_element_focus_by_pointer()
        const control = (mouse.modifiers & Qt.ControlModifier) !== 0
        const shift = (mouse.modifiers & Qt.ShiftModifier) !== 0
        touch.press_x = mouse.x
        touch.press_y = mouse.y
        touch.scroll_at_press = Qt.point(root.scroll_x, root.scroll_y)
        touch.press_pending = true
        if (control && !shift) {
            pane.drag_mode = 2
            return
        }
        if (shift || root.area_cursor) {
            pane.drag_mode = 1
            pane.area_drag = true
        } else if (root.text_cursor) {
            pane.drag_mode = 1
            pane.area_drag = false
        } else {
            pane.drag_mode = 0
            return
        }
        pane.drag_start_x = root.pointer_x_norm
        pane.drag_end_x = root.pointer_x_norm
        pane.drag_start_y = root.pointer_y_norm
        pane.drag_end_y = root.pointer_y_norm
        pane.write_view("has_selection", false)
    }

    function move(mouse) {
        const pane = root.pane
        if (!touch.pressed)
            touch.press_pending = false
        if (pane.drag_mode === 1) {
            pane.drag_end_x = root.pointer_x_norm
            pane.drag_end_y = root.pointer_y_norm
            if (Math.abs(pane.drag_end_x - pane.drag_start_x) <= 0.004
                    && Math.abs(pane.drag_end_y - pane.drag_start_y) <= 0.004)
                return
            pane.write_view("is_area_selection", pane.area_drag)
            pane.write_view("has_selection", true)
            if (!pane.area_drag)
                pane.select_area(pane.drag_start_x, pane.drag_start_y, pane.drag_end_x, pane.drag_end_y)
            return
        }
        if (touch.pressed && pane.can_pan) {
            // The touch area moves with the content, so the distance from the press point is how
            // far the grabbed page point is from the pointer.
            pane.set_scroll(root.scroll_x + (mouse.x - touch.press_x),
                            root.scroll_y + (mouse.y - touch.press_y))
        }
    }

    function release(mouse) {
        const pane = root.pane
        if (mouse.button !== Qt.LeftButton)
            return
        touch.press_pending = false
        if (pane.drag_mode === 1) {
            if (pane.v.has_selection) {
                pane.write_view("is_area_selection", pane.area_drag)
                pane.read_text(pane.drag_start_x, pane.drag_start_y, pane.drag_end_x, pane.drag_end_y,
                               pane.area_drag)
            } else {
                pane.clear_selection()
            }
        }
        pane.drag_mode = 0
    }

    function double_click(mouse) {
        const pane = root.pane
        if (mouse.button !== Qt.LeftButton || !pane.has_document)
            return
        if (pane.v.fit || pane.v.scale < 1.99)
            pane.zoom_page_view_at(2.0, root.to_area_x(mouse.x), root.to_area_y(mouse.y))
        else
            pane.set_fit_mode_and_notify()
    }

    // Wheel travel is counted in angleDelta units (120 per notch): one notch is one zoom step or,
    // at the edge of a maximized page, one page turn.
    function wheel(event) {
        const pane = root.pane
        const dy = event.angleDelta.y
        if (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier)) {
            if (!pane.has_document)
                return
            pane.wheel_accum += dy
            if (pane.wheel_accum >= 50) {
                pane.wheel_accum = 0
                pane.zoom_page_view_at(pane.effective_scale * 1.075, root.to_area_x(event.x),
                                       root.to_area_y(event.y))
            } else if (pane.wheel_accum <= -50) {
                pane.wheel_accum = 0
                pane.zoom_page_view_at(pane.effective_scale / 1.075, root.to_area_x(event.x),
                                       root.to_area_y(event.y))
            }
            return
        }
        if (pane.viewer_maximized && ((dy < 0 && pane.at_bottom) || (dy > 0 && root.scroll_y >= 0))) {
            pane.wheel_accum += dy
            if (pane.wheel_accum <= -60) {
                pane.wheel_accum = 0
                if (pane.v.page < pane.v.total_pages)
                    pane.step_page(1)
            } else if (pane.wheel_accum >= 60) {
                pane.wheel_accum = 0
                if (pane.v.page >= 2)
                    pane.step_page(-1)
            }
            return
        }
        pane.wheel_accum = 0
        const px = event.pixelDelta
        const sx = px.x !== 0 || px.y !== 0 ? px.x : event.angleDelta.x / 2
        const sy = px.x !== 0 || px.y !== 0 ? px.y : dy / 2
        pane.set_scroll(root.scroll_x + sx, root.scroll_y + sy)
    }

    Flickable {
        id: flick

        objectName: "page_flick"
        anchors.fill: parent
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: root.pane.content_width
        contentHeight: root.pane.content_height

        Controls.ScrollBar.vertical: Controls.ScrollBar {
            objectName: "vertical_scrollbar"
            policy: Controls.ScrollBar.AsNeeded
        }
        Controls.ScrollBar.horizontal: Controls.ScrollBar {
            objectName: "horizontal_scrollbar"
            policy: Controls.ScrollBar.AsNeeded
        }

        NinePatchShadow {
            kind: "page"
            target: sheet
        }

        Rectangle {
            id: sheet

            objectName: "page_sheet"
            x: root.pane.sheet_x
            y: root.pane.sheet_y
            width: root.pane.page_width_px
            height: root.pane.page_height_px
            color: "#ffffff"
            radius: 2
            Accessible.role: Accessible.Graphic
            Accessible.name: root.pane.v.title

            PageImage {
                id: page_image

                objectName: "page_image"
                anchors.fill: parent

                // The controller's bitmap, drawn stretched over the sheet; the resolution is the
                // controller's choice.
                Binding on image {
                    when: !!root.pane.v.page_image
                    value: root.pane.v.page_image
                    restoreMode: Binding.RestoreNone
                }
            }

            Repeater {
                objectName: "match_marks"
                model: root.pane.matches

                MatchHighlight {
                    pane: root.pane
                }
            }

            Item {
                objectName: "selection_marks"
                width: root.pane.page_width_px
                height: root.pane.page_height_px
                visible: root.pane.v.has_selection && !root.pane.v.is_area_selection

                Repeater {
                    model: parent.visible ? root.pane.v.selection_boxes : []

                    SelectionBox {
                        pane: root.pane
                    }
                }
            }

            SelectionMarquee {
                objectName: "selection_marquee"
                pane: root.pane
                visible: root.pane.v.has_selection
                    && (root.pane.v.is_area_selection || (root.pane.drag_mode === 1 && root.pane.area_drag))
            }
        }

        MouseArea {
            id: touch

            property real press_x: 0
            property real press_y: 0
            property point scroll_at_press: Qt.point(0, 0)
            // A left press not yet released (a pinch that takes over cancels it instead).
            property bool press_pending: false

            objectName: "page_touch"
            width: root.pane.content_width
            height: root.pane.content_height
            // Two fingers on the page are a pinch, never a drag.
            enabled: !pinch.active
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: root.cursor_shape
            onPressed: mouse => root.press(mouse)
            onPositionChanged: mouse => root.move(mouse)
            onReleased: mouse => root.release(mouse)
            onCanceled: root.pane.drag_mode = 0
            onDoubleClicked: mouse => root.double_click(mouse)
            onWheel: event => {
                root.wheel(event)
                event.accepted = true
            }
            onContainsMouseChanged: root.pane.pointer_over_page = containsMouse
        }
    }

    // Pinch (touch screens, touchpad gestures) zooms about the fingers.
    PinchHandler {
        id: pinch

        property real start_scale: 1

        target: null
        // The first finger also reaches the touch area as a mouse press: the pinch takes over.
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (!active)
                return
            // The first finger panned alone until the second one made this a pinch: undo that.
            if (touch.press_pending)
                root.pane.set_scroll(touch.scroll_at_press.x, touch.scroll_at_press.y)
            touch.press_pending = false
            start_scale = root.pane.effective_scale
        }
        onActiveScaleChanged: {
            if (active && root.pane.has_document)
                root.pane.zoom_page_view_at(start_scale * activeScale, centroid.position.x,
                                            centroid.position.y)
        }
    }

    // Opened from the keyboard: in the middle of the page area.
    function open_menu_by_key() {
        menu.show_at(root.width / 2, root.height / 2)
    }

    PageContextMenu {
        id: menu

        objectName: "page_menu"
        pane: root.pane
    }
}
