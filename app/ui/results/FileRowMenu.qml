pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import VornPdf.Controller

// The file row's context menu. Each entry reads the row when it is chosen, so a row that now shows
// another file acts on that file; a row that is gone takes its menu with it.
Controls.Menu {
    id: menu

    // The FileResultRow that opened the menu.
    property Item row: null

    function first_hit() {
        const hit = menu.row ? menu.row.hit_at(0) : null;
        return hit !== null ? hit : { path: "", page: 0 };
    }

    Controls.MenuItem {
        text: "Search in this PDF"
        onTriggered: if (menu.row) Bridge.search_in_result_pdf(menu.row.file_id)
    }
    Controls.MenuItem {
        text: "Search in this folder"
        onTriggered: if (menu.row) Bridge.search_in_result_folder(menu.row.file_id)
    }
    Controls.MenuSeparator {}
    Controls.MenuItem {
        text: "Open in viewer"
        onTriggered: {
            if (!menu.row)
                return;
            const hit = menu.first_hit();
            Bridge.open_page_externally(hit.path, hit.page);
        }
    }
    Controls.MenuItem {
        text: "Show in folder"
        onTriggered: if (menu.row) Bridge.show_file_in_folder(menu.first_hit().path)
    }
    Controls.MenuItem {
        text: "Copy file path"
        onTriggered: if (menu.row) Bridge.copy_text(menu.first_hit().path)
    }
}
