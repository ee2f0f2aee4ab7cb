pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// The rectangle of an area selection, from the smaller to the larger corner of the drag, so a
// drag up or to the left gives the same box as the drag the other way.
Rectangle {
    id: root

    property Item pane: null

    x: root.pane ? root.pane.drag_left * root.pane.page_width_px : 0
    y: root.pane ? root.pane.drag_top * root.pane.page_height_px : 0
    width: root.pane ? (root.pane.drag_right - root.pane.drag_left) * root.pane.page_width_px : 0
    height: root.pane ? (root.pane.drag_bottom - root.pane.drag_top) * root.pane.page_height_px : 0
    color: Theme.selectionFill
    border.width: 1.5
    border.color: Theme.selectionBorder
}
