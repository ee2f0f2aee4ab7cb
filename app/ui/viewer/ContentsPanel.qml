// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound components declared
// inline ("Cannot instantiate bound component outside its creation context").
import QtQml.Models
import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The document's outline over a viewer pane: a dark card with a "Filter contents" field, a close
// button and the list of outline entries, each indented by its depth with its page at the right.
// The entry of the page on screen is marked in teal; the row the keyboard acts on is highlighted.
// Up and Down move that row, Return opens its page, Escape, the close button or a click outside
// the card close the panel. The application filters the entries (at most 300) and hands them
// back through the pane's view state, so the filter and the entries survive closing the panel.
// One look for both themes.
//
// The pane creates it while its view state has an outline and the panel is open, and fills the
// pane with it.
Item {
    id: root

    // The pane that places the panel hands itself over here; the inputs below read it. Without a
    // pane (a test, say) they are set directly.
    property Item pane: null
    property int paneIndex: root.pane ? root.pane.pane_index : 0
    // The pane's view state (a PaneView): toc_rows, toc_filter, toc_entry, toc_row, toc_open.
    property QtObject view: root.pane ? root.pane.view : null
    // The panel covers its pane.
    readonly property real paneWidth: root.width
    readonly property real paneHeight: root.height
    // The compared side keeps narrower margins.
    property bool compact: root.pane ? root.pane.is_compare_side : false
    // The row the keyboard acts on (a row of the filtered list).
    property int currentRow: 0

    readonly property var rows: root.view ? root.view.toc_rows : null
    readonly property int rowCount: root.countOf(root.rows)
    readonly property int currentEntry: root.view ? root.view.toc_entry : -1
    readonly property real panelWidth: Math.min(root.paneWidth - (root.compact ? 24 : 32), 420)
    readonly property real panelHeight: {
        const wanted = root.rowCount * 30 + 52;
        const limit = root.paneHeight - 140;
        return isNaN(limit) ? wanted : Math.min(wanted, limit);
    }
    readonly property real listHeight: root.panelHeight - 52
    // The list's vertical scroll offset: 0 at the top, negative when scrolled down.
    readonly property real scrollY: -list.contentY

    // The panel was closed; the pane gives the keyboard back to its page view.
    signal closed

    width: root.parent ? root.parent.width : 0
    height: root.parent ? root.parent.height : 0

    function countOf(model) {
        if (!model)
            return 0;
        if (model.count !== undefined)
            return model.count;
        return model.length !== undefined ? model.length : 0;
    }

    function rowAt(i) {
        const model = root.rows;
        if (!model || i < 0 || i >= root.rowCount)
            return null;
        return model.get !== undefined ? model.get(i) : model[i];
    }

    function close() {
        if (root.pane && typeof root.pane.store_pane_view_state === "function")
            root.pane.store_pane_view_state();
        else if (root.view)
            root.view.toc_open = false;
        root.closed();
    }

    function openEntry(page) {
        Bridge.show_pane_page(root.paneIndex, page);
        root.close();
    }

    // Scrolls the list by the least amount that shows row `i` whole.
    function scrollEntryIntoView(i) {
        const y = root.scrollY;
        if (y + 30 * i < 0)
            list.contentY = 30 * i;
        else if (y + 30 * (i + 1) > root.listHeight)
            list.contentY = 30 * (i + 1) - root.listHeight;
    }

    function moveRow(step) {
        if (step > 0)
            root.currentRow = Math.max(Math.min(root.currentRow + 1, root.rowCount - 1), 0);
        else
            root.currentRow = Math.max(root.currentRow - 1, 0);
        root.scrollEntryIntoView(root.currentRow);
    }

    function openCurrentRow() {
        if (root.rowCount === 0)
            return;
        const entry = root.rowAt(root.currentRow < root.rowCount ? root.currentRow : 0);
        root.openEntry(entry.page);
    }

    // Escape, Up, Down and Return act on the list and the panel wherever the focus is inside the
    // card; every other key goes on to the focused element.
    function handleKey(event) {
        switch (event.key) {
        case Qt.Key_Escape:
            root.close();
            break;
        case Qt.Key_Down:
            root.moveRow(1);
            break;
        case Qt.Key_Up:
            root.moveRow(-1);
            break;
        case Qt.Key_Return:
        case Qt.Key_Enter:
            root.openCurrentRow();
            break;
        default:
            event.accepted = false;
            return;
        }
        event.accepted = true;
    }

    function filterEdited(text) {
        if (root.view)
            root.view.toc_filter = text;
        Bridge.filter_pane_contents(root.paneIndex, text);
        root.currentRow = 0;
        list.contentY = 0;
    }

    // The stored filter comes back into the field, and the row of the entry on screen starts
    // highlighted, as the third visible row where the list allows it. The pane hands itself over
    // right after creating the panel, so this waits for that turn to end.
    function initialise() {
        filter.text = root.view ? root.view.toc_filter : "";
        const start = root.view ? root.view.toc_row : -1;
        root.currentRow = Math.max(0, Math.min(start, root.rowCount - 1));
        list.forceLayout();
        list.contentY = Math.max(0, Math.min(30 * (root.currentRow - 2), root.rowCount * 30 - root.listHeight));
        filter.inputItem.forceActiveFocus();
    }

    Component.onCompleted: Qt.callLater(root.initialise)

    // A click anywhere on the pane outside the card closes the panel and stops there.
    MouseArea {
        objectName: "backdrop"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: root.close()
    }

    NinePatchShadow {
        target: card
        kind: "toolbar"
    }

    Rectangle {
        id: card

        objectName: "card"
        x: root.compact ? 12 : 16
        y: 58
        width: root.panelWidth
        height: root.panelHeight
        radius: 14
        color: Theme.overlayGlass
        border.width: 1
        border.color: Theme.overlayHairline

        // Clicks on the card's own surface do not reach the backdrop.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        // Sees the keys the filter field and the close button leave alone: the arrows, Return and
        // Escape never edit the filter.
        FocusScope {
            id: keyScope

            objectName: "key_scope"
            anchors.fill: parent
            activeFocusOnTab: true

            Keys.onPressed: event => root.handleKey(event)

            TextField {
                id: filter

                objectName: "filter"
                x: 10
                y: 5
                width: root.panelWidth - 60
                height: 34
                placeholder: "Filter contents"
                label: "Filter contents"
                onEdited: text => root.filterEdited(text)
            }

            // The field's input would move its cursor on Up and Down and take Return; the card
            // sees those keys first.
            Connections {
                target: filter.inputItem.Keys

                function onPressed(event) {
                    root.handleKey(event);
                }
            }

            // Space closes; Return is left to the card, which opens the highlighted entry.
            Item {
                id: closeButton

                objectName: "close_button"
                x: root.panelWidth - 40
                y: 7
                width: 30
                height: 30
                activeFocusOnTab: true

                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Space) {
                        event.accepted = true;
                        root.close();
                    } else {
                        event.accepted = false;
                    }
                }

                Accessible.role: Accessible.Button
                Accessible.name: "Close contents"
                Accessible.checkable: false
                Accessible.checked: false
                Accessible.onPressAction: root.close()

                Rectangle {
                    anchors.fill: parent
                    radius: 8.4
                    color: closeArea.containsMouse ? Theme.overlayHoverFill : "#00000000"
                    border.width: closeButton.activeFocus ? 2 : 0
                    border.color: Theme.overlayMint

                    Behavior on color {
                        ColorAnimation {
                            duration: Theme.colourFade
                        }
                    }
                }

                IconGlyph {
                    x: 7.5
                    y: 7.5
                    kind: 0
                    size: 15
                    color: closeArea.containsMouse ? Theme.overlayGlyphHovered : Theme.overlayGlyph
                    scale: closeArea.pressed ? 0.9 : 1.0

                    Behavior on scale {
                        NumberAnimation {
                            duration: 120
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                        }
                    }
                }

                MouseArea {
                    id: closeArea

                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.close()
                }

                Tooltip {
                    area: closeArea
                    text: "Close contents"
                    forceLight: true
                }
            }

            ListView {
                id: list

                objectName: "list"
                x: 0
                y: 44
                width: root.panelWidth
                height: Math.max(root.listHeight, 0)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.rows
                Accessible.role: Accessible.List
                Accessible.name: "Contents"

                Controls.ScrollBar.vertical: Controls.ScrollBar {
                    policy: Controls.ScrollBar.AsNeeded
                }

                // The window's rows carry a role named `index` (the entry's place in the whole
                // outline), which hides the view's own row index from a delegate; the row's place
                // in the filtered list comes from the delegate model instead.
                delegate: Item {
                    id: entryRow

                    readonly property int index: entryRow.DelegateModel.itemsIndex
                    readonly property var entry: root.rowAt(entryRow.index)
                    readonly property int depth: entryRow.entry ? entryRow.entry.depth : 0
                    readonly property real indent: 12 + 14 * Math.min(entryRow.depth, 5)
                    readonly property bool current: entryRow.entry !== null && entryRow.entry.index === root.currentEntry
                    readonly property bool keyboardRow: entryRow.index === root.currentRow

                    objectName: "entry_" + entryRow.index
                    width: list.width
                    height: 30

                    Rectangle {
                        objectName: "background"
                        anchors.fill: parent
                        radius: 7
                        color: rowArea.containsMouse || entryRow.keyboardRow ? Theme.overlayHoverFill : "#00000000"
                    }

                    Rectangle {
                        objectName: "current_bar"
                        visible: entryRow.current
                        x: 0
                        y: 4
                        width: 2
                        height: 22
                        color: Theme.overlayMint
                    }

                    Text {
                        objectName: "title"
                        x: entryRow.indent
                        width: Math.max(entryRow.width - entryRow.indent - 56, 0)
                        height: 30
                        text: entryRow.entry ? entryRow.entry.title : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                        maximumLineCount: 1
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.fontBody
                        font.pixelSize: 13
                        font.weight: entryRow.current ? Font.DemiBold : Font.Normal
                        color: entryRow.current ? Theme.overlayMint : Theme.overlayInk
                        Accessible.role: Accessible.StaticText
                        Accessible.name: entryRow.entry ? entryRow.entry.title : ""
                    }

                    Text {
                        objectName: "page"
                        x: entryRow.width - 52
                        width: 44
                        height: 30
                        text: entryRow.entry ? String(entryRow.entry.page) : ""
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.fontBody
                        font.pixelSize: 12
                        color: Theme.overlayMuted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: entryRow.entry ? String(entryRow.entry.page) : ""
                    }

                    MouseArea {
                        id: rowArea

                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (entryRow.entry)
                                root.openEntry(entryRow.entry.page);
                        }
                    }
                }
            }
        }
    }
}
