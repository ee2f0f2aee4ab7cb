import QtQuick
import QtQuick.Controls as Controls
import VornPdf

// The page's context menu: the actions on the selection, a separator, then the actions on the
// shown page and its document. Titles and enabled states follow the pane's state while the
// menu is open; picking an entry runs it once and closes the menu.
Controls.Menu {
    id: root

    property Item pane: null

    readonly property var view_state: root.pane ? root.pane.v : null
    readonly property bool has_text: !!root.view_state && root.view_state.selected_words > 0
    readonly property bool area: !!root.view_state && root.view_state.is_area_selection
    readonly property bool table: root.area && root.view_state.table_selection
    readonly property bool area_selected: root.area && root.view_state.has_selection

    // Showing the menu again moves the one that is open.
    function show_at(x, y) {
        if (root.opened)
            root.close()
        root.popup(x, y)
    }

    // An entry that cannot be picked now is drawn faded.
    component Entry: Controls.MenuItem {
        opacity: enabled ? 1 : 0.45
    }

    function run(action) {
        if (root.pane && root.pane.alive)
            action()
    }

    Entry {
        objectName: "menu_copy"
        text: "Copy"
        enabled: root.has_text
        onTriggered: root.run(() => root.pane.copy_selection("text"))
    }
    Entry {
        objectName: "menu_copy_quote"
        text: "Copy with citation"
        enabled: root.has_text
        onTriggered: root.run(() => root.pane.copy_selection("quote"))
    }
    Entry {
        objectName: "menu_copy_table"
        text: "Copy as table"
        enabled: root.table
        onTriggered: root.run(() => root.pane.copy_selection("table"))
    }
    Entry {
        objectName: "menu_append_table"
        text: "Append to copied table"
        enabled: root.table && root.view_state.table_started
        onTriggered: root.run(() => root.pane.copy_selection("table_append"))
    }
    Entry {
        objectName: "menu_copy_image"
        text: "Copy image of selection"
        enabled: root.area_selected
        onTriggered: root.run(() => root.pane.copy_selection("image"))
    }
    Entry {
        objectName: "menu_float"
        text: "Float on top"
        enabled: root.area_selected
        onTriggered: root.run(() => root.pane.float_viewer_selection())
    }
    Entry {
        objectName: "menu_search_selection"
        text: "Search for selection"
        enabled: root.has_text
        onTriggered: root.run(() => root.pane.search_for_selection())
    }
    Controls.MenuSeparator {
        objectName: "menu_separator"
    }
    Entry {
        objectName: "menu_pin"
        text: root.view_state && root.view_state.pinned ? "Unpin this page" : "Pin this page"
        onTriggered: root.run(() => root.pane.pin_page())
    }
    Entry {
        objectName: "menu_favourite"
        text: root.view_state && root.view_state.favourite ? "Remove from favourites" : "Add to favourites"
        onTriggered: root.run(() => root.pane.toggle_favourite())
    }
    Entry {
        objectName: "menu_search_pdf"
        text: "Search in this PDF"
        onTriggered: root.run(() => root.pane.search_in_document())
    }
    Entry {
        objectName: "menu_open_viewer"
        text: "Open in viewer"
        onTriggered: root.run(() => root.pane.open_in_viewer())
    }
    Entry {
        objectName: "menu_show_folder"
        text: "Show in folder"
        onTriggered: root.run(() => root.pane.show_in_folder())
    }
}
