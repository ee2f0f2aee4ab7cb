pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// One selected word box, teal, grown by a pixel on every side like the match marks.
Rectangle {
    id: root

    property Item pane: null
    required property var modelData

    readonly property real page_w: root.pane ? root.pane.page_width_px : 0
    readonly property real page_h: root.pane ? root.pane.page_height_px : 0

    x: root.modelData.x * root.page_w - 1
    y: root.modelData.y * root.page_h - 1
    width: root.modelData.width * root.page_w + 2
    height: root.modelData.height * root.page_h + 2
    radius: 2
    color: Theme.selectionFill
}
