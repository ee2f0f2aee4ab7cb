pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls

// The page hit's context menu: three actions on the card's page, read from the card when chosen.
Controls.Menu {
    id: menu

    // The PageHitCard that opened the menu.
    property Item card: null

    Controls.MenuItem {
        text: "Open in viewer"
        onTriggered: if (menu.card) menu.card.open_externally()
    }
    Controls.MenuItem {
        text: "Pin page"
        onTriggered: if (menu.card) menu.card.pin()
    }
    Controls.MenuItem {
        text: "Search in this PDF"
        onTriggered: if (menu.card) menu.card.search_in_file()
    }
}
