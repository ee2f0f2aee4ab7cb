pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls

// The context menu of a History or Favourites row. A row builds a fresh one for every right press,
// so the entries always match the row's state; the last two exist only in the History.
Controls.Menu {
    id: menu

    property bool showing_history: false
    property bool favourite: false

    // A press outside closes the menu and still reaches what lies there, so a right press on
    // the row opens the next menu at once.
    modal: false
    closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside

    signal open_chosen()
    signal open_side_by_side_chosen()
    signal open_in_viewer_chosen()
    signal show_in_folder_chosen()
    signal search_in_pdf_chosen()
    signal toggle_favourite_chosen()
    signal copy_path_chosen()
    signal remove_from_history_chosen()

    // The entries' titles in order, "-" for a separator (for tests and accessibility checks).
    function entry_titles() {
        const titles = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            titles.push(item instanceof Controls.MenuSeparator ? "-" : item.text)
        }
        return titles
    }

    Controls.MenuItem {
        text: "Open"
        onTriggered: menu.open_chosen()
    }
    Controls.MenuItem {
        text: "Open side by side"
        onTriggered: menu.open_side_by_side_chosen()
    }
    Controls.MenuItem {
        text: "Open in viewer"
        onTriggered: menu.open_in_viewer_chosen()
    }
    Controls.MenuItem {
        text: "Show in folder"
        onTriggered: menu.show_in_folder_chosen()
    }
    Controls.MenuItem {
        text: "Search in this PDF"
        onTriggered: menu.search_in_pdf_chosen()
    }
    Controls.MenuSeparator {}
    Controls.MenuItem {
        text: menu.favourite ? "Remove from favourites" : "Add to favourites"
        onTriggered: menu.toggle_favourite_chosen()
    }
    Controls.MenuItem {
        text: "Copy file path"
        onTriggered: menu.copy_path_chosen()
    }
    Controls.MenuSeparator {
        id: history_separator
    }
    Controls.MenuItem {
        id: remove_entry

        text: "Remove from history"
        onTriggered: menu.remove_from_history_chosen()
    }

    Component.onCompleted: {
        if (!menu.showing_history) {
            menu.removeItem(remove_entry)
            menu.removeItem(history_separator)
        }
    }
}
