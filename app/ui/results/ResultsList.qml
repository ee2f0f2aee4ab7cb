// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The results: one file group per row of `result_rows`, in model order, 4 px apart inside 8 px
// side and top padding and 16 px at the bottom, with the weaker-matches note after the last group.
// Only the groups in and near the view exist, so a list of thousands of files costs what a screen
// of them costs. Up and Down step through the hit pages in result order, as in the search field.
//
// Tab reads the rows as the eye does. The list makes and reuses its rows in whatever order it
// scrolls them in, so the window's own Tab order (the order of the items) would jump about and
// put the weaker-matches note first. The rows' controls are therefore no stops of their own
// (they carry `results_tab_stop` instead); Tab and Shift+Tab within the list go to the next
// control by position, and two empty stops before and after the list lead the window's Tab in at
// the first control in view (or the last, coming back) and out again past the list.
FocusScope {
    id: root

    property var model: null
    readonly property alias view: list

    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Up || event.key === Qt.Key_Down) && event.modifiers === Qt.NoModifier) {
            Bridge.step_result_pdf(event.key === Qt.Key_Down ? 1 : -1);
            event.accepted = true;
        } else if ((event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
                   && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
            root.step_focus(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier));
            event.accepted = true;
        }
    }

    // The shown controls of the built rows and the note, in reading order.
    function tab_stops() {
        const found = [];
        const walk = item => {
            const children = item.children;
            for (let i = 0; i < children.length; ++i) {
                const child = children[i];
                if (!child.visible || !child.enabled)
                    continue;
                if (child.results_tab_stop === true)
                    found.push(child);
                walk(child);
            }
        };
        walk(list.contentItem);
        const at = found.map(item => item.mapToItem(list.contentItem, 0, 0));
        const order = found.map((item, i) => i);
        order.sort((a, b) => (Math.round(at[a].y) - Math.round(at[b].y)) || (at[a].x - at[b].x));
        return order.map(i => found[i]);
    }

    function stop_holding(stops, item) {
        for (let up = item; up && up !== root; up = up.parent) {
            if (stops.indexOf(up) >= 0)
                return up;
        }
        return null;
    }

    function focus_stop(stop, forward) {
        stop.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        // Scrolled into view, so the rows beyond it are built before the next Tab.
        const top = stop.mapToItem(list.contentItem, 0, 0).y;
        const lowest = list.originY - list.topMargin;
        const highest = Math.max(lowest, list.originY + list.contentHeight + list.bottomMargin - list.height);
        if (top < list.contentY)
            list.contentY = Math.max(lowest, top - 8);
        else if (top + stop.height > list.contentY + list.height)
            list.contentY = Math.min(highest, top + stop.height + 8 - list.height);
    }

    function leave(forward) {
        const next = forward ? tab_after.nextItemInFocusChain(true) : tab_before.nextItemInFocusChain(false);
        if (next && next !== tab_before && next !== tab_after)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

    // Tab came in from outside: the first control in view going forward, the last coming back.
    function enter(forward) {
        if (!tab_before.activeFocus && !tab_after.activeFocus)
            return;
        const stops = root.tab_stops();
        if (stops.length === 0) {
            root.leave(forward);
            return;
        }
        const view_top = list.contentY;
        const view_bottom = list.contentY + list.height;
        let chosen = null;
        for (const stop of stops) {
            const top = stop.mapToItem(list.contentItem, 0, 0).y;
            const in_view = top + stop.height > view_top && top < view_bottom;
            if (in_view && (forward ? chosen === null : true))
                chosen = stop;
        }
        root.focus_stop(chosen ?? (forward ? stops[0] : stops[stops.length - 1]), forward);
    }

    function step_focus(forward) {
        const stops = root.tab_stops();
        const current = root.stop_holding(stops, root.Window.activeFocusItem);
        if (!current) {
            if (stops.length === 0)
                root.leave(forward);
            else
                root.focus_stop(forward ? stops[0] : stops[stops.length - 1], forward);
            return;
        }
        const next = stops.indexOf(current) + (forward ? 1 : -1);
        if (next < 0 || next >= stops.length)
            root.leave(forward);
        else
            root.focus_stop(stops[next], forward);
    }

    Item {
        id: tab_before

        objectName: "results_tab_before"
        activeFocusOnTab: true
        onActiveFocusChanged: if (activeFocus) root.enter(true)
    }

    ListView {
        id: list

        objectName: "results_list_view"
        anchors.fill: parent
        clip: true
        focus: true
        model: root.model
        spacing: 4
        topMargin: 8
        bottomMargin: 16
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        // Rows a little beyond each edge are built ahead, off the frame that scrolls them in, and
        // rows that scroll away are kept for the next ones instead of being built anew.
        cacheBuffer: 400
        reuseItems: true
        Controls.ScrollBar.vertical: Controls.ScrollBar {
            policy: Controls.ScrollBar.AsNeeded
        }

        delegate: FileResultRow {
            x: 8
            width: list.width - 16
        }

        footer: Item {
            width: list.width
            height: note_slot.item ? 4 + note_slot.item.height : 0

            Loader {
                id: note_slot

                objectName: "weaker_note_slot"
                active: AppState.hidden_weak_match_count > 0
                x: 8
                y: 4
                width: list.width - 16
                sourceComponent: WeakerMatchesNote {}
            }
        }
    }

    Item {
        id: tab_after

        objectName: "results_tab_after"
        activeFocusOnTab: true
        onActiveFocusChanged: if (activeFocus) root.enter(false)
    }
}
