pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts

import "SizeRules.js" as SizeRules

// Body of the History and Favourites lists: an optional header above a vertical scroll view that
// holds one row per model entry, each 54 px high and the list's width - 16, 4 px apart, with 8 px
// above the first row and 16 px below the last. Rows never scroll sideways. Only the rows in and
// near the view exist: the favourites have no limit, and a list of thousands must neither take
// the memory nor the time of thousands of rows.
ColumnLayout {
    id: root

    property Component header: null
    property bool headerShown: root.header !== null
    property alias model: view.model
    // The row made for each entry; it receives the model roles named in `roles` as properties
    // ("index" is the entry's position).
    property Component delegate: null
    property var roles: []
    readonly property alias rowCount: view.count
    readonly property alias scrollView: view
    readonly property real contentHeight: SizeRules.listContentHeight(view.count)

    // The row of that entry while it exists (it is in or near the view), else null.
    function rowAt(index) {
        view.forceLayout();
        const cell = view.itemAtIndex(index);
        return cell ? cell.row : null;
    }

    // ---- Keyboard ----
    // A row lists its keyboard stops in `tab_stops`, in Tab order (the row itself first). The
    // list makes its rows in whatever order they scroll in, so the window's own Tab order would
    // jump about and never reach a row that is not made yet: Tab and Shift+Tab within the list go
    // stop by stop in row order, Up and Down to the same stop of the row above or below, Home and
    // End to the first and last row, each scrolled into view first. Two empty stops around the
    // list lead the window's Tab in (at the first row in view, or coming back at the last) and
    // out again past it.
    function holds(stop, item) {
        for (let up = item; up; up = up.parent) {
            if (up === stop)
                return true;
        }
        return false;
    }

    // { index, stop } of the focused stop, or null when the focus is not on a row.
    function focusedStop() {
        const focused = root.Window.activeFocusItem;
        for (let up = focused; up; up = up.parent) {
            const cell = up.parent;
            if (!cell || cell.row !== up || !up.tab_stops)
                continue;
            const stops = up.tab_stops;
            for (let i = stops.length - 1; i >= 0; --i) {
                if (root.holds(stops[i], focused))
                    return { index: cell.index, stop: i };
            }
        }
        return null;
    }

    function focusRow(index, stop, reason) {
        view.positionViewAtIndex(index, ListView.Contain);
        const row = root.rowAt(index);
        if (!row || !row.tab_stops || row.tab_stops.length === 0)
            return;
        const stops = row.tab_stops;
        stops[stop < 0 ? stops.length - 1 : Math.min(stop, stops.length - 1)].forceActiveFocus(reason);
    }

    function stopCount(index) {
        const row = root.rowAt(index);
        return row && row.tab_stops ? row.tab_stops.length : 1;
    }

    function leave(forward) {
        const next = forward ? tabAfter.nextItemInFocusChain(true) : tabBefore.nextItemInFocusChain(false);
        if (next && next !== tabBefore && next !== tabAfter)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

    // The first (or last) row that shows in the view, -1 when none.
    function rowInView(first) {
        for (let step = 0; step <= view.height; step += 4) {
            const y = first ? view.contentY + step : view.contentY + view.height - 1 - step;
            const index = view.indexAt(view.width / 2, y);
            if (index >= 0)
                return index;
        }
        return view.count > 0 ? (first ? 0 : view.count - 1) : -1;
    }

    function enter(forward) {
        if (!tabBefore.activeFocus && !tabAfter.activeFocus)
            return;
        const index = root.rowInView(forward);
        if (index < 0)
            root.leave(forward);
        else
            root.focusRow(index, forward ? 0 : -1, forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

    function stepTab(forward) {
        const at = root.focusedStop();
        const reason = forward ? Qt.TabFocusReason : Qt.BacktabFocusReason;
        if (!at) {
            root.leave(forward);
        } else if (forward && at.stop + 1 < root.stopCount(at.index)) {
            root.focusRow(at.index, at.stop + 1, reason);
        } else if (!forward && at.stop > 0) {
            root.focusRow(at.index, at.stop - 1, reason);
        } else if (forward ? at.index + 1 < view.count : at.index > 0) {
            root.focusRow(at.index + (forward ? 1 : -1), forward ? 0 : -1, reason);
        } else {
            root.leave(forward);
        }
    }

    function stepRow(to) {
        const at = root.focusedStop();
        if (!at || view.count === 0)
            return false;
        root.focusRow(Math.max(0, Math.min(view.count - 1, to(at.index))), at.stop, Qt.OtherFocusReason);
        return true;
    }

    spacing: 0

    Loader {
        active: root.headerShown
        visible: active
        sourceComponent: root.header
        Layout.fillWidth: true
    }

    Item {
        id: tabBefore

        objectName: "rows_tab_before"
        activeFocusOnTab: true
        onActiveFocusChanged: if (activeFocus) root.enter(true)
    }

    ListView {
        id: view

        readonly property real availableWidth: view.width

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 50
        Layout.minimumHeight: 50
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        leftMargin: SizeRules.libraryRowInset
        rightMargin: SizeRules.libraryRowInset
        topMargin: SizeRules.listPaddingTop
        bottomMargin: SizeRules.listPaddingBottom
        spacing: SizeRules.listRowSpacing
        keyNavigationEnabled: false
        Controls.ScrollBar.vertical: Controls.ScrollBar {}

        Keys.onPressed: event => {
            const plain = !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier));
            if ((event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) && plain) {
                root.stepTab(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier));
                event.accepted = true;
            } else if (plain && event.key === Qt.Key_Down) {
                event.accepted = root.stepRow(index => index + 1);
            } else if (plain && event.key === Qt.Key_Up) {
                event.accepted = root.stepRow(index => index - 1);
            } else if (plain && event.key === Qt.Key_Home) {
                event.accepted = root.stepRow(() => 0);
            } else if (plain && event.key === Qt.Key_End) {
                event.accepted = root.stepRow(() => view.count - 1);
            } else {
                event.accepted = false;
            }
        }

        delegate: Item {
            id: cell

            required property int index
            required property var model
            property Item row: null

            width: view.availableWidth - 2 * SizeRules.libraryRowInset
            height: SizeRules.libraryRowHeight

            function role(name) {
                return name === "index" ? cell.index : cell.model[name];
            }

            Component.onCompleted: {
                if (!root.delegate)
                    return;
                const initial = {};
                for (const name of root.roles)
                    initial[name] = cell.role(name);
                const made = root.delegate.createObject(cell, initial);
                if (!made)
                    return;
                // Later changes of a role reach the row in place.
                for (const name of root.roles) {
                    const role = name;
                    made[role] = Qt.binding(() => cell.role(role));
                }
                made.width = Qt.binding(() => cell.width);
                made.height = Qt.binding(() => cell.height);
                cell.row = made;
            }
        }
    }

    Item {
        id: tabAfter

        objectName: "rows_tab_after"
        activeFocusOnTab: true
        onActiveFocusChanged: if (activeFocus) root.enter(false)
    }
}
