// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound components declared
// inline ("Cannot instantiate bound component outside its creation context").
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// The floating toolbar at the foot of a viewer pane: previous page, the page label (or the page
// number field), next page, "Fit", "Width", zoom out, the zoom label (or the zoom percentage
// field), zoom in and, while the page shown has two or more find matches, the match group. It is
// centred in the pane, 18 px above its bottom edge, as wide as its row but never closer than
// 12 px to the pane's sides. Its colours are the viewer's dark glass in both themes; only the
// match counter and the fields' selection follow the theme.
//
// The pane places it and passes its state; actions that reach the application go to the bridge
// with the pane's index, the ones that move the pane's own view (zooming about the centre, fit
// mode, the current match, the keyboard focus) are signals the pane handles.
Item {
    id: root

    // The pane that places the toolbar hands itself over here; the inputs below read it, and the
    // toolbar's requests reach it. Without a pane (a test, say) the inputs are set directly and
    // the requests are only signalled.
    property Item pane: null
    property int paneIndex: root.pane ? root.pane.pane_index : 0
    // The pane's view state (a PaneView): page, total_pages, scale, fit, highlight_boxes.
    property QtObject view: root.pane ? root.pane.view : null
    // The toolbar fills its pane and places its bar inside it.
    readonly property real paneWidth: root.width
    readonly property real paneHeight: root.height
    // The factor the page is drawn at: the fitted factor in fit mode, else the chosen zoom.
    property real effectiveZoom: root.pane ? root.pane.effective_scale : (root.view ? root.view.scale : 0)
    // The factor at which the page's width fills the page area.
    property real fitWidthZoom: root.pane ? root.pane.fit_width_scale : 1
    // 0-based index of the pane's current find match.
    property int currentMatch: root.pane ? root.pane.current_match : 0
    property string shortcutModifier: root.pane ? root.pane.shortcut_modifier : AppState.modifier_key_label
    // The page number field and the zoom percentage field replace their labels while these hold;
    // the pane owns them (its keys start and end the entries too).
    property bool pageEntryEditing: root.pane ? root.pane.editing_page_number : false
    property bool zoomEntryEditing: root.pane ? root.pane.editing_zoom : false

    readonly property int page: root.view ? root.view.page : 0
    readonly property int pageCount: root.view ? root.view.total_pages : 0
    readonly property bool fit: root.view ? root.view.fit : false
    readonly property int matchCount: root.view && root.view.highlight_boxes ? root.view.highlight_boxes.length : 0
    readonly property bool widthActive: root.view !== null && !root.fit
        && Math.abs(root.view.scale - root.fitWidthZoom) < 0.01
    readonly property string zoomText: Math.round(root.effectiveZoom * 100) + "%"
    readonly property real barWidth: Math.min(row.implicitWidth + 8, root.paneWidth - 24)
    // A pane too narrow for every cell (a pane about a page wide on a short screen, a side of the
    // compare view beside the results) gives way with cells, one step at a time, until the row
    // fits the bar: the zoom label first (unless its entry is open), then "Fit" (Ctrl+0 and a
    // double-click fit the page too), then the separator before the matches, then the match
    // counter, and last the match buttons (F3 steps the matches). The page's own cells stay, so
    // no cell runs past the bar and out of the window.
    readonly property int cellsGivenWay: {
        for (let steps = 0; steps < 5; ++steps) {
            if (root.rowWidthAfter(steps) <= root.paneWidth - 24)
                return steps
        }
        return 5
    }
    readonly property bool zoomLabelGivesWay: !root.zoomEntryEditing && root.cellsGivenWay >= 1
    readonly property bool fitGivesWay: root.cellsGivenWay >= 2
    // The row's narrowest width after `steps` of the cells above gave way (the counter at its
    // 34 px), with 2 px between cells and 4 px inside the bar on each side.
    function rowWidthAfter(steps) {
        const cells = [34, pageDisplay.item ? pageDisplay.item.implicitWidth : (root.pageEntryEditing ? 62 : 56), 34]
        const zoom = []
        if (steps < 2)
            zoom.push(fitButton.implicitWidth)
        if (widthButton.item)
            zoom.push(widthButton.item.implicitWidth)
        if (root.paneWidth >= 410)
            zoom.push(28, 28)
        if (root.zoomEntryEditing)
            zoom.push(56)
        else if (steps < 1)
            zoom.push(52)
        if (zoom.length > 0)
            cells.push(9, ...zoom)
        if (root.matchCount >= 2 && steps < 5) {
            if (steps < 3)
                cells.push(9)
            cells.push(28, 28)
            if (steps < 4)
                cells.push(34)
        }
        return cells.reduce((sum, w) => sum + w, 0) + 2 * (cells.length - 1) + 8
    }
    // While the pointer is on the bar its left edge stays put, so the buttons a user clicks again
    // and again (next page, next match) stay under the pointer when the match group comes or
    // goes; it centres again once the pointer has been off the bar for a moment. The hold is
    // taken where the bar stands when the pointer comes, and kept through a leave that the
    // pointer undoes at once (an item under it that changes, a jump from one button to the next):
    // letting go there would move the bar under the press that follows.
    property real heldBarX: -1
    readonly property real barX: root.heldBarX < 0 ? (root.paneWidth - root.barWidth) / 2
        : Math.max(12, Math.min(root.heldBarX, root.paneWidth - 12 - root.barWidth))
    readonly property real barY: root.paneHeight - 60

    // Zoom the page to `factor` about the centre of the visible area (clamped by the pane).
    signal zoomRequested(real factor)
    // Fit the whole page into the pane.
    signal fitRequested
    // Move the pane's current find match by `step`, wrapping.
    signal matchStepRequested(int step)
    // The keyboard focus goes back to the pane, so its own keys work again.
    signal focusPaneRequested

    width: root.parent ? root.parent.width : 0
    height: root.parent ? root.parent.height : 0

    // Calls the pane's operation when the pane offers it.
    function callPane(name, args) {
        if (root.pane && typeof root.pane[name] === "function")
            root.pane[name].apply(root.pane, args || []);
    }

    function setEntries(page, zoom) {
        if (root.pane && "editing_page_number" in root.pane) {
            root.pane.editing_zoom = zoom;
            root.pane.editing_page_number = page;
        } else {
            root.zoomEntryEditing = zoom;
            root.pageEntryEditing = page;
        }
    }

    function activatePane() {
        AppState.active_pane = root.paneIndex;
    }

    // Page entry: from the page label, the pane's g key or the window's shortcut.
    function startPageEntry() {
        if (root.view === null)
            return;
        root.setEntries(true, false);
    }

    function startZoomEntry() {
        root.activatePane();
        root.setEntries(false, true);
    }

    function previousPage() {
        root.activatePane();
        Bridge.step_pane_page(root.paneIndex, -1);
    }

    function nextPage() {
        root.activatePane();
        Bridge.step_pane_page(root.paneIndex, 1);
    }

    function fitWholePage() {
        root.activatePane();
        root.fitRequested();
        root.callPane("set_fit_mode_and_notify");
    }

    function zoomCentred(factor) {
        root.zoomRequested(factor);
        root.callPane("zoom_page_view_centred", [factor]);
    }

    function focusPane() {
        root.focusPaneRequested();
        root.callPane("key_element_focus");
    }

    function zoomToWidth() {
        root.activatePane();
        root.zoomCentred(root.fitWidthZoom);
    }

    function zoomOut() {
        root.activatePane();
        // The quotient is taken in double precision and stored as a float, like every zoom.
        root.zoomCentred(Math.fround(root.effectiveZoom / 1.25));
    }

    function zoomIn() {
        root.activatePane();
        root.zoomCentred(Math.fround(Math.fround(root.effectiveZoom) * Math.fround(1.25)));
    }

    function stepMatch(step) {
        root.activatePane();
        root.matchStepRequested(step);
        root.callPane("step_current_match", [step]);
    }

    function submitPageNumber(text) {
        const n = Bridge.parse_page_number(text, root.pageCount);
        root.setEntries(false, root.zoomEntryEditing);
        if (n > 0)
            Bridge.show_pane_page(root.paneIndex, n);
        root.focusPane();
    }

    function submitZoomPercent(text) {
        const factor = Bridge.parse_zoom_percent(text);
        root.setEntries(root.pageEntryEditing, false);
        if (factor > 0)
            root.zoomCentred(factor);
        root.focusPane();
    }

    function cancelEntry() {
        root.setEntries(false, false);
        root.focusPane();
    }

    Item {
        id: bar

        objectName: "bar"
        x: root.barX
        y: root.barY
        width: root.barWidth
        height: 42

        HoverHandler {
            id: barHover

            objectName: "bar_hover"
            onHoveredChanged: {
                if (barHover.hovered) {
                    letGo.stop();
                    if (root.heldBarX < 0)
                        root.heldBarX = bar.x;
                } else {
                    letGo.restart();
                }
            }
        }

        Timer {
            id: letGo

            interval: 400
            onTriggered: {
                if (!barHover.hovered)
                    root.heldBarX = -1;
            }
        }

        NinePatchShadow {
            target: card
            kind: "toolbar"
        }

        Rectangle {
            id: card

            objectName: "card"
            width: bar.width
            height: 42
            radius: 14
            color: Theme.overlayGlass
            border.width: 1
            border.color: Theme.overlayHairline

            // Presses on the bar's empty parts stop here and never reach the page beneath.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }

            RowLayout {
                id: row

                objectName: "row"
                x: 4
                y: 4
                width: Math.max(card.width - 8, 0)
                height: 34
                spacing: 2

                TooltipIconButton {
                    objectName: "prev_page_button"
                    size: 34
                    glyph: 2
                    glyphSize: 18
                    tooltip: "Previous page"
                    available: root.page > 1
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    onClicked: root.previousPage()
                }

                Loader {
                    id: pageDisplay

                    objectName: "page_display"
                    active: !root.pageEntryEditing
                    visible: pageDisplay.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: pageDisplay.item ? pageDisplay.item.implicitWidth : 56
                    Layout.preferredHeight: 30
                    sourceComponent: Rectangle {
                        id: pageFace

                        // As wide as the document's widest page label, so paging keeps the
                        // next-page button in place.
                        implicitWidth: Math.max(Math.max(pageLabel.implicitWidth, pageMetrics.advanceWidth) + 14, 56)
                        implicitHeight: 30
                        radius: 8
                        color: pageArea.containsMouse ? Theme.overlayHoverFill : "#00000000"

                        Behavior on color {
                            ColorAnimation {
                                duration: 120
                            }
                        }

                        Text {
                            id: pageLabel

                            objectName: "page_label"
                            anchors.centerIn: parent
                            text: root.page + " / " + root.pageCount
                            textFormat: Text.PlainText
                            font.family: Theme.fontBody
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.overlayInk
                            Accessible.role: Accessible.StaticText
                            Accessible.name: pageLabel.text
                        }

                        MouseArea {
                            id: pageArea

                            objectName: "page_area"
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                root.activatePane();
                                root.startPageEntry();
                            }
                            Accessible.role: Accessible.Button
                            Accessible.name: "Jump to page (" + root.page + " of " + root.pageCount + ")"
                            Accessible.onPressAction: {
                                root.activatePane();
                                root.startPageEntry();
                            }
                        }

                        Tooltip {
                            objectName: "page_tip"
                            area: pageArea
                            text: "Jump to page (" + root.shortcutModifier + "+G)"
                            forceLight: true
                        }
                    }
                }

                Loader {
                    id: pageEntry

                    objectName: "page_entry"
                    active: root.pageEntryEditing
                    visible: pageEntry.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 62
                    Layout.preferredHeight: 30
                    sourceComponent: ToolbarEntryField {
                        initialText: String(root.page)
                        fontSize: 13
                        label: "Page number"
                        onAccepted: text => root.submitPageNumber(text)
                        onCancelled: root.cancelEntry()
                        onAbandoned: root.setEntries(false, root.zoomEntryEditing)
                    }
                }

                TooltipIconButton {
                    objectName: "next_page_button"
                    size: 34
                    glyph: 3
                    glyphSize: 18
                    tooltip: "Next page"
                    available: root.page < root.pageCount
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    onClicked: root.nextPage()
                }

                ToolbarSeparator {
                    objectName: "zoom_separator"
                    visible: !root.fitGivesWay || widthButton.active || zoomOutButton.active
                        || root.zoomEntryEditing || !root.zoomLabelGivesWay
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                }

                ToolbarTextButton {
                    id: fitButton

                    objectName: "fit_button"
                    visible: !root.fitGivesWay
                    text: "Fit"
                    active: root.fit
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: fitButton.implicitWidth
                    Layout.preferredHeight: 30
                    onClicked: root.fitWholePage()
                }

                Loader {
                    id: widthButton

                    objectName: "width_button"
                    active: root.paneWidth >= 520
                    visible: widthButton.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: widthButton.item ? widthButton.item.implicitWidth : 0
                    Layout.preferredHeight: 30
                    sourceComponent: ToolbarTextButton {
                        text: "Width"
                        active: root.widthActive
                        onClicked: root.zoomToWidth()
                    }
                }

                Loader {
                    id: zoomOutButton

                    objectName: "zoom_out_button"
                    active: root.paneWidth >= 410
                    visible: zoomOutButton.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    sourceComponent: TooltipIconButton {
                        size: 28
                        glyph: 15
                        glyphSize: 13
                        tooltip: "Zoom out (" + root.shortcutModifier + "+-)"
                        onClicked: root.zoomOut()
                    }
                }

                Loader {
                    id: zoomDisplay

                    objectName: "zoom_display"
                    active: !root.zoomEntryEditing && !root.zoomLabelGivesWay
                    visible: zoomDisplay.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 52
                    Layout.preferredHeight: 30
                    sourceComponent: Rectangle {
                        implicitWidth: 52
                        implicitHeight: 30
                        radius: 8
                        color: zoomArea.containsMouse ? Theme.overlayHoverFill : "#00000000"

                        Behavior on color {
                            ColorAnimation {
                                duration: 120
                            }
                        }

                        Text {
                            id: zoomLabel

                            objectName: "zoom_label"
                            anchors.centerIn: parent
                            text: root.zoomText
                            textFormat: Text.PlainText
                            font.family: Theme.fontBody
                            font.pointSize: Theme.pt(12.5)
                            font.weight: Font.DemiBold
                            color: root.fit ? Theme.overlayInk : Theme.overlayMint
                            Accessible.role: Accessible.StaticText
                            Accessible.name: zoomLabel.text
                        }

                        MouseArea {
                            id: zoomArea

                            objectName: "zoom_area"
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.startZoomEntry()
                            Accessible.role: Accessible.Button
                            Accessible.name: "Custom zoom percentage"
                            Accessible.onPressAction: root.startZoomEntry()
                        }

                        Tooltip {
                            objectName: "zoom_tip"
                            area: zoomArea
                            text: "Click to enter custom zoom %"
                            forceLight: true
                        }
                    }
                }

                Loader {
                    id: zoomEntry

                    objectName: "zoom_entry"
                    active: root.zoomEntryEditing
                    visible: zoomEntry.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 30
                    sourceComponent: ToolbarEntryField {
                        initialText: String(Math.round(root.effectiveZoom * 100))
                        fontSize: 12.5
                        label: "Zoom percentage"
                        onAccepted: text => root.submitZoomPercent(text)
                        onCancelled: root.cancelEntry()
                        onAbandoned: root.setEntries(root.pageEntryEditing, false)
                    }
                }

                Loader {
                    id: zoomInButton

                    objectName: "zoom_in_button"
                    active: root.paneWidth >= 410
                    visible: zoomInButton.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    sourceComponent: TooltipIconButton {
                        size: 28
                        glyph: 14
                        glyphSize: 13
                        tooltip: "Zoom in (" + root.shortcutModifier + "+=)"
                        onClicked: root.zoomIn()
                    }
                }

                Loader {
                    id: matchSeparator

                    objectName: "match_separator"
                    active: root.matchCount >= 2 && root.cellsGivenWay < 3
                    visible: matchSeparator.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 9
                    Layout.preferredHeight: 34
                    sourceComponent: ToolbarSeparator {}
                }

                Loader {
                    id: prevMatchButton

                    objectName: "prev_match_button"
                    active: root.matchCount >= 2 && root.cellsGivenWay < 5
                    visible: prevMatchButton.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    sourceComponent: TooltipIconButton {
                        size: 28
                        glyph: 4
                        glyphSize: 13
                        tooltip: "Previous match on page (Shift+F3)"
                        onClicked: root.stepMatch(-1)
                    }
                }

                // The only cell that shrinks on a narrow pane, down to 34 px; on the narrowest it
                // gives way last.
                Loader {
                    id: matchCounter

                    objectName: "match_counter"
                    active: root.matchCount >= 2 && root.cellsGivenWay < 4
                    visible: matchCounter.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.minimumWidth: 34
                    Layout.preferredWidth: Math.max(34, counterMetrics.advanceWidth, counterRoom.advanceWidth)
                    Layout.maximumWidth: Math.max(34, counterMetrics.advanceWidth, counterRoom.advanceWidth)
                    Layout.fillWidth: true
                    Layout.preferredHeight: 34
                    sourceComponent: Text {
                        text: counterMetrics.text
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: counterMetrics.font
                        color: Theme.amber
                        Accessible.role: Accessible.StaticText
                        Accessible.name: counterMetrics.text
                    }
                }

                Loader {
                    id: nextMatchButton

                    objectName: "next_match_button"
                    active: root.matchCount >= 2 && root.cellsGivenWay < 5
                    visible: nextMatchButton.active
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    sourceComponent: TooltipIconButton {
                        size: 28
                        glyph: 5
                        glyphSize: 13
                        tooltip: "Next match on page (F3)"
                        onClicked: root.stepMatch(1)
                    }
                }
            }
        }
    }

    // The widest page label of the document: the page count on both sides.
    TextMetrics {
        id: pageMetrics

        text: root.pageCount + " / " + root.pageCount
        font.family: Theme.fontBody
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    // The counter's widest text on this page, so stepping keeps the next-match button in place.
    TextMetrics {
        id: counterRoom

        text: root.matchCount + "/" + root.matchCount
        font: counterMetrics.font
    }

    TextMetrics {
        id: counterMetrics

        text: (root.currentMatch + 1) + "/" + root.matchCount
        font.family: Theme.fontBody
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
}
