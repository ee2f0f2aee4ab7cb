pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls

// The menu of a pinned page: open it on either side, or unpin it. Built anew at every right-click;
// the titles name the sides while the compare view is on.
Controls.Menu {
    id: menu

    property bool compare_open: false

    // A press outside closes the menu and still reaches what lies there, so a right press on
    // the row opens the next menu at once.
    modal: false
    closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside

    signal open_chosen(int side)
    signal unpin_chosen()

    function entry_titles() {
        const titles = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            titles.push(item instanceof Controls.MenuSeparator ? "-" : item.text)
        }
        return titles
    }

    Controls.MenuItem {
        text: menu.compare_open ? "Open on the left" : "Open"
        onTriggered: menu.open_chosen(0)
    }
    Controls.MenuItem {
        text: menu.compare_open ? "Open on the right" : "Open side by side"
        onTriggered: menu.open_chosen(1)
    }
    Controls.MenuSeparator {}
    Controls.MenuItem {
        text: "Unpin"
        onTriggered: menu.unpin_chosen()
    }
}
