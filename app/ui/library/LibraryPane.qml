// No `pragma ComponentBehavior: Bound` here: the main view loads this file through a Loader.
import QtQuick
import VornPdf
import VornPdf.Controller

// The History or the Favourites, in place of the search results while their tab is chosen: the
// rows, or the empty-state message while there are none. The pane keeps no state; every row action
// reaches the window callback of the same meaning with the row's path.
Item {
    id: pane

    property bool history_mode: false
    property var rows: null
    property string empty_title: ""
    property string empty_text: ""

    readonly property int row_count: pane.rows ? (pane.rows.count !== undefined ? pane.rows.count : pane.rows.length) : 0

    function open_library_entry(path) { Bridge.open_library_entry(path) }
    function open_library_entry_right(path) { Bridge.open_library_entry_right(path) }
    function open_file_externally(path) { Bridge.open_file_externally(path) }
    function show_file_in_folder(path) { Bridge.show_file_in_folder(path) }
    function search_in_library_file(path) { Bridge.search_in_library_file(path) }
    function toggle_library_favourite(path) { Bridge.toggle_favourite(path) }
    function copy_text(path) { Bridge.copy_text(path) }
    function remove_library_path(path) { Bridge.remove_library_path(path) }
    function clear_history() { Bridge.clear_history() }

    // A row that goes while it holds the keys (a favourite removed with Return on its star) takes
    // the focus with it: the row now in its place gets it, the one before when it was the last,
    // and the stop before the pane (the tabs) once no row is left.
    property var focused_stop: null

    function follow_focus() {
        const list = list_slot.item
        const at = list ? list.focusedStop() : null
        if (at) {
            // A row on its way out has no index any more: the place it had counts.
            if (at.index >= 0)
                focused_stop = at
            return
        }
        const was = focused_stop
        focused_stop = null
        if (was === null)
            return
        // Gone with its row, the focus falls back to the list, to a scope around the pane, or to
        // nothing; focus the user moved elsewhere stays where it went.
        const focused = pane.Window.activeFocusItem
        let lost = !focused
        for (let up = focused; up && !lost; up = up.parent) {
            if (up === pane)
                lost = true
        }
        for (let up = pane; focused && up && !lost; up = up.parent) {
            if (up === focused)
                lost = true
        }
        if (lost)
            Qt.callLater(() => pane.refocus(was))
    }

    function refocus(was) {
        const list = list_slot.item
        if (list && list.rowCount > 0) {
            list.focusRow(Math.max(0, Math.min(was.index, list.rowCount - 1)), was.stop, Qt.OtherFocusReason)
            return
        }
        const before = pane.nextItemInFocusChain(false)
        if (before)
            before.forceActiveFocus(Qt.BacktabFocusReason)
    }

    Connections {
        target: pane.Window.window
        function onActiveFocusItemChanged() { pane.follow_focus() }
    }

    function run_row_action(action, path) {
        switch (action) {
        case "open": pane.open_library_entry(path); break
        case "open_side_by_side": pane.open_library_entry_right(path); break
        case "open_in_viewer": pane.open_file_externally(path); break
        case "show_in_folder": pane.show_file_in_folder(path); break
        case "search_in_pdf": pane.search_in_library_file(path); break
        case "toggle_favourite": pane.toggle_library_favourite(path); break
        case "copy_path": pane.copy_text(path); break
        case "remove_from_history": pane.remove_library_path(path); break
        }
    }

    Loader {
        objectName: "library_empty_slot"
        anchors.fill: parent
        active: pane.row_count === 0
        sourceComponent: EmptyStateNote {
            objectName: "library_empty"
            title: pane.empty_title
            body: pane.empty_text
        }
    }

    Loader {
        id: list_slot

        objectName: "library_list_slot"
        anchors.fill: parent
        active: pane.row_count > 0
        sourceComponent: LibraryList {
            objectName: "library_list"
            showing_history: pane.history_mode
            rows: pane.rows
            onRow_action: (action, path) => pane.run_row_action(action, path)
            onClear_history: pane.clear_history()
        }
    }
}
