// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound components declared
// inline ("Cannot instantiate bound component outside its creation context").
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// The small bar that floats next to a selection on the page: the actions that fit the selection
// (copy, quote, search for a text selection; copy table, append to the copied table, copy text,
// image and float for an area), the selection's status and a button that clears it. Its right edge
// lines up with the selection's right edge 8 px below it, or above it when there is no room
// below, and it keeps 16 px from the pane's sides. Every number of the placement is a binding, so
// the bar follows the selection when the page scrolls or zooms. One look for both themes.
//
// The pane creates it while it shows a document, has a selection and no drag runs, and passes
// its view state and page geometry (in the pane's coordinates). The actions go to the bridge with
// the pane's index; none of them changes the selection itself.
Item {
    id: root

    // The pane that places the bar hands itself over here; the inputs below read it. Without a
    // pane (a test, say) they are set directly.
    property Item pane: null
    property int paneIndex: root.pane ? root.pane.pane_index : 0
    // The pane's view state (a PaneView): selection_label, selected_words, is_area_selection,
    // table_selection, table_started, selection_boxes.
    property QtObject view: root.pane ? root.pane.view : null
    // The bar fills its pane and places itself inside it.
    readonly property real paneWidth: root.width
    readonly property real paneHeight: root.height
    property bool compact: root.pane ? root.pane.is_compare_side : false
    // The page view's scroll offsets (0 or negative), its content size and the page sheet's size.
    property real scrollX: root.pane ? root.pane.scroll_x : 0
    property real scrollY: root.pane ? root.pane.scroll_y : 0
    property real contentWidth: root.pane ? root.pane.content_width : 0
    property real contentHeight: root.pane ? root.pane.content_height : 0
    property real sheetWidth: root.pane ? root.pane.page_width_px : 0
    property real sheetHeight: root.pane ? root.pane.page_height_px : 0
    // The selection's edges as fractions of the page: the dragged rectangle, or the bounds of the
    // selection's boxes.
    readonly property rect selectionBounds: root.boundsOf(root.view ? root.view.selection_boxes : [])
    property real selectionLeft: root.pane ? root.pane.drag_left : root.selectionBounds.x
    property real selectionTop: root.pane ? root.pane.drag_top : root.selectionBounds.y
    property real selectionRight: root.pane ? root.pane.drag_right
                                            : root.selectionBounds.x + root.selectionBounds.width
    property real selectionBottom: root.pane ? root.pane.drag_bottom
                                             : root.selectionBounds.y + root.selectionBounds.height

    readonly property int wordCount: root.view ? root.view.selected_words : 0
    readonly property bool isArea: root.view ? root.view.is_area_selection : false
    readonly property bool hasTable: root.view ? root.view.table_selection : false
    readonly property bool canAppendTable: root.view ? root.view.table_started : false
    readonly property string status: root.view ? root.view.selection_label : ""

    readonly property real pageLeftEdge: (root.compact ? 12 : 24) + root.scrollX
        + (root.contentWidth - root.sheetWidth) / 2
    readonly property real pageTopEdge: 66 + root.scrollY + (root.contentHeight - root.sheetHeight) / 2
    readonly property real selectionRightX: root.pageLeftEdge + root.selectionRight * root.sheetWidth
    readonly property real selectionTopY: root.pageTopEdge + root.selectionTop * root.sheetHeight
    readonly property real selectionBottomY: root.pageTopEdge + root.selectionBottom * root.sheetHeight
    readonly property real barWidth: row.implicitWidth + 6

    readonly property real barX: Math.max(16, Math.min(root.selectionRightX - root.barWidth,
                                                       Math.max(16, root.paneWidth - root.barWidth - 16)))
    readonly property real barY: {
        const below = root.selectionBottomY + 8;
        if (below + 36 > root.paneHeight - 78)
            return Math.max(66, root.selectionTopY - 8 - 36);
        return below;
    }

    width: root.parent ? root.parent.width : 0
    height: root.parent ? root.parent.height : 0

    function boundsOf(list) {
        if (!list || list.length === 0)
            return Qt.rect(0, 0, 0, 0);
        let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
        for (let i = 0; i < list.length; ++i) {
            const r = list[i];
            x0 = Math.min(x0, r.x);
            y0 = Math.min(y0, r.y);
            x1 = Math.max(x1, r.x + r.width);
            y1 = Math.max(y1, r.y + r.height);
        }
        return Qt.rect(x0, y0, Math.max(x1 - x0, 0), Math.max(y1 - y0, 0));
    }

    function copy(route) {
        Bridge.copy_selection(root.paneIndex, route);
    }

    // The clips window places the clip from the selection's rectangle in window coordinates.
    function floatSelection() {
        const left = root.pageLeftEdge + root.selectionLeft * root.sheetWidth;
        const top = root.pageTopEdge + root.selectionTop * root.sheetHeight;
        const at = root.mapToItem(null, left, top);
        Bridge.float_selection(root.paneIndex, at.x, at.y,
                               (root.selectionRight - root.selectionLeft) * root.sheetWidth,
                               (root.selectionBottom - root.selectionTop) * root.sheetHeight);
    }

    Item {
        id: bar

        objectName: "bar"
        x: root.barX
        y: root.barY
        width: root.barWidth
        height: 36

        NinePatchShadow {
            target: frame
            kind: "selection"
        }

        Rectangle {
            id: frame

            objectName: "frame"
            width: bar.width
            height: 36
            radius: 12
            color: Theme.overlayGlass
            border.width: 1
            border.color: Theme.overlayHairline

            // Presses on the bar's background and between its controls never reach the page.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }

            RowLayout {
                id: row

                objectName: "row"
                x: 3
                y: 3
                height: 30
                spacing: 2

                SelectionActionSlot {
                    objectName: "copy_button"
                    text: "Copy"
                    present: !root.isArea && root.wordCount > 0
                    onClicked: root.copy("text")
                }

                SelectionActionSlot {
                    objectName: "quote_button"
                    text: "Quote"
                    present: !root.isArea && root.wordCount > 0
                    onClicked: root.copy("quote")
                }

                SelectionActionSlot {
                    objectName: "search_button"
                    text: "Search"
                    present: !root.isArea && root.wordCount >= 1 && root.wordCount <= 10
                    onClicked: Bridge.search_for_selection(root.paneIndex)
                }

                SelectionActionSlot {
                    objectName: "copy_table_button"
                    text: "Copy table"
                    present: root.isArea && root.hasTable
                    onClicked: root.copy("table")
                }

                SelectionActionSlot {
                    objectName: "append_table_button"
                    text: "+ Table"
                    present: root.isArea && root.hasTable && root.canAppendTable
                    onClicked: root.copy("table_append")
                }

                SelectionActionSlot {
                    objectName: "copy_text_button"
                    text: "Copy text"
                    present: root.isArea && !root.hasTable && root.wordCount > 0
                    onClicked: root.copy("text")
                }

                SelectionActionSlot {
                    objectName: "image_button"
                    text: "Image"
                    present: root.isArea
                    onClicked: root.copy("image")
                }

                SelectionActionSlot {
                    objectName: "float_button"
                    text: "Float"
                    present: root.isArea
                    onClicked: root.floatSelection()
                }

                Text {
                    id: statusText

                    objectName: "status"
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.minimumWidth: 54
                    Layout.preferredWidth: Math.max(54, statusText.implicitWidth)
                    Layout.preferredHeight: 30
                    text: root.status
                    textFormat: Text.PlainText
                    wrapMode: Text.NoWrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.fontBody
                    font.pixelSize: 12
                    color: Theme.overlayMuted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.status
                }

                TooltipIconButton {
                    objectName: "clear_button"
                    size: 30
                    glyph: 0
                    glyphSize: 14
                    tooltip: "Clear selection"
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    onClicked: Bridge.clear_pane_selection(root.paneIndex)
                }
            }
        }
    }
}
