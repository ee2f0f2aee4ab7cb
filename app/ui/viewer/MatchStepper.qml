pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// A small column of two buttons over the page, "Previous match" above "Next match", that steps
// through the hits of the current search (which may lie on other pages or in other documents).
// It stays invisible until the pointer comes near it over the page, fades in, and stays while the
// pointer is on it. It stands 12 px left of the page sheet where the view leaves room for it there,
// off the page's text; where the sheet stands closer to the pane's edge, 6 px from that edge, over
// the page's margin at most; where the page fills the view, 12 px inside the view's edge. It is
// centred on the pane's height. One look for both themes.
//
// The pane creates it while it shows a document and the search has hits, and passes the page
// view's geometry and pointer (in the pane's coordinates).
Item {
    id: root

    // The pane that places the stepper hands itself over here; the inputs below read it. Without
    // a pane (a test, say) they are set directly.
    property Item pane: null
    readonly property Item touchArea: root.pane && root.pane.page_area ? root.pane.page_area.touch_area : null
    property int paneIndex: root.pane ? root.pane.pane_index : 0
    // The stepper fills its pane and places its pill inside it.
    readonly property real paneHeight: root.height
    property bool compact: root.pane ? root.pane.is_compare_side : false
    property real scrollX: root.pane ? root.pane.scroll_x : 0
    property real scrollY: root.pane ? root.pane.scroll_y : 0
    property real contentWidth: root.pane ? root.pane.content_width : 0
    property real sheetWidth: root.pane ? root.pane.page_width_px : 0
    // Whether the pointer is over the page view's content, and where in it.
    property bool pageHovered: root.pane ? root.pane.pointer_over_page : false
    property real pagePointerX: root.touchArea ? root.touchArea.mouseX : 0
    property real pagePointerY: root.touchArea ? root.touchArea.mouseY : 0

    readonly property real inset: root.compact ? 12 : 24
    readonly property real panePointerX: root.inset + root.scrollX + root.pagePointerX
    readonly property real panePointerY: 66 + root.scrollY + root.pagePointerY
    readonly property real pageLeftEdge: root.inset + root.scrollX + (root.contentWidth - root.sheetWidth) * 0.5
    readonly property bool pointerNear: root.pageHovered
        && Math.abs(root.panePointerX - (root.stepperX + 21)) < 110
        && Math.abs(root.panePointerY - (root.stepperY + 39)) < 170
    // Near the pointer or under it: the stepper fades in (or stays); otherwise it fades out.
    readonly property bool wanted: root.pointerNear || pillHover.hovered
    readonly property bool shown: stepper.opacity > 0.01

    // Room left of the sheet for the pill and 12 px between it and the page.
    readonly property bool besidePage: root.pageLeftEdge - root.inset >= 42 + 12
    // The sheet's left edge in the view but too close to the pane's edge for that: the pill keeps
    // to the pane's edge, over the page's blank margin at most rather than its text.
    readonly property bool sheetEdgeShown: root.pageLeftEdge >= root.inset
    readonly property real stepperX: root.besidePage ? root.pageLeftEdge - 12 - 42
        : root.sheetEdgeShown ? Math.max(6, root.pageLeftEdge - 12 - 42)
        : root.inset + 12
    readonly property real stepperY: (root.paneHeight - 78) * 0.5
    readonly property alias opacityShown: stepper.opacity

    width: root.parent ? root.parent.width : 0
    height: root.parent ? root.parent.height : 0

    function step(delta) {
        AppState.active_pane = root.paneIndex;
        Bridge.step_result_pdf(delta);
    }

    Item {
        id: stepper

        objectName: "stepper"
        x: root.stepperX
        y: root.stepperY
        width: 42
        height: 78
        opacity: root.wanted ? 1.0 : 0.0

        Behavior on opacity {
            NumberAnimation {
                duration: 160
            }
        }

        // A faded-out stepper is neither drawn nor hit: hovering where it was cannot hold it.
        Item {
            anchors.fill: parent
            visible: root.shown

            NinePatchShadow {
                target: pill
                kind: "stepper"
            }

            Rectangle {
                id: pill

                objectName: "pill"
                width: 42
                height: 78
                radius: 14
                border.width: 1
                border.color: "#38ffffff"
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: "#b81f2d30"
                    }
                    GradientStop {
                        position: 1
                        color: "#a60a1214"
                    }
                }

                // The inner highlight: light falling on the pill's top inner edge, one pixel down.
                Item {
                    x: 1
                    y: 1
                    width: pill.width - 2
                    height: 13
                    clip: true
                    Accessible.ignored: true

                    Rectangle {
                        y: 1
                        width: parent.width
                        height: pill.height - 2
                        radius: 13
                        color: "transparent"
                        border.width: 1
                        border.color: "#2effffff"
                    }
                }

                HoverHandler {
                    id: pillHover
                }

                ColumnLayout {
                    x: 4
                    y: 4
                    spacing: 2

                    TooltipIconButton {
                        objectName: "previous_button"
                        size: 34
                        glyph: 4
                        glyphSize: 18
                        tooltip: "Previous match"
                        Layout.preferredWidth: 34
                        Layout.preferredHeight: 34
                        onClicked: root.step(-1)
                    }

                    TooltipIconButton {
                        objectName: "next_button"
                        size: 34
                        glyph: 5
                        glyphSize: 18
                        tooltip: "Next match"
                        Layout.preferredWidth: 34
                        Layout.preferredHeight: 34
                        onClicked: root.step(1)
                    }
                }
            }
        }
    }
}
