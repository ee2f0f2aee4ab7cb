// No `pragma ComponentBehavior: Bound`: the sparkle is built by a Loader in this file.
import QtQuick
import VornPdf

// One match on the page: the match box grown by a pixel on every side, amber; the current match
// (only when the page has several) stronger and outlined. The first match carries the sparkle.
Rectangle {
    id: root

    property Item pane: null
    required property var modelData
    required property int index

    readonly property bool is_current: !!root.pane && root.pane.match_count > 1
        && root.index === root.pane.current_match
    readonly property real page_w: root.pane ? root.pane.page_width_px : 0
    readonly property real page_h: root.pane ? root.pane.page_height_px : 0

    x: root.modelData.x * root.page_w - 1
    y: root.modelData.y * root.page_h - 1
    width: root.modelData.width * root.page_w + 2
    height: root.modelData.height * root.page_h + 2
    radius: 2
    color: root.is_current ? Theme.matchCurrentFill : Theme.matchFill
    border.width: root.is_current ? 2 : 0
    border.color: Theme.matchCurrentBorder

    Loader {
        objectName: "sparkle_slot"
        active: root.index === 0
        sourceComponent: MatchSparkle {
            host_width: root.width
            progress: root.pane ? root.pane.sparkle_progress : 0
        }
    }
}
