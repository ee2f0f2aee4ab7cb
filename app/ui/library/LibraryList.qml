// No `pragma ComponentBehavior: Bound`: Qt 6.4 refuses to build its bound components in Loaders.
import QtQuick
import QtQuick.Layouts
import VornPdf

// The rows of the History or the Favourites, newest first, in a vertical scroll view; the History
// carries a header with its count and "Clear history". Every row action leaves as `row_action`
// with the row's path.
RowListBody {
    id: list

    property bool showing_history: false
    property var rows: null
    readonly property int row_count: list.rows ? (list.rows.count !== undefined ? list.rows.count : list.rows.length) : 0

    // action: "open", "open_side_by_side", "open_in_viewer", "show_in_folder", "search_in_pdf",
    // "toggle_favourite", "copy_path" or "remove_from_history".
    signal row_action(string action, string path)
    signal clear_history()

    headerShown: list.showing_history
    model: list.rows
    roles: ["index", "name", "folder", "path", "favourite"]

    header: Component {
        RowLayout {
            objectName: "history_header"
            spacing: 8

            Text {
                objectName: "history_count"
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.topMargin: 6
                Layout.bottomMargin: 4
                Layout.fillHeight: true
                text: list.row_count + (Math.abs(list.row_count - 1) < 0.000001 ? " recent PDF" : " recent PDFs")
                textFormat: Text.PlainText
                font.family: Theme.fontBody
                font.pixelSize: 12
                color: Theme.placeholder
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            PushButton {
                objectName: "clear_history_button"
                Layout.rightMargin: 12
                Layout.topMargin: 6
                Layout.bottomMargin: 4
                implicitHeight: 26
                height: 26
                text: "Clear history"
                onClicked: list.clear_history()
            }
        }
    }

    delegate: LibraryRow {
        id: entry

        required property string name
        required property string folder
        required property string path
        required property bool favourite

        objectName: "library_row"
        row: ({ name: entry.name, folder: entry.folder, path: entry.path, favourite: entry.favourite })
        showing_history: list.showing_history

        onOpen: list.row_action("open", entry.row.path)
        onOpen_side_by_side: list.row_action("open_side_by_side", entry.row.path)
        onOpen_in_viewer: list.row_action("open_in_viewer", entry.row.path)
        onShow_in_folder: list.row_action("show_in_folder", entry.row.path)
        onSearch_in_pdf: list.row_action("search_in_pdf", entry.row.path)
        onToggle_favourite: list.row_action("toggle_favourite", entry.row.path)
        onCopy_path: list.row_action("copy_path", entry.row.path)
        onRemove_from_history: list.row_action("remove_from_history", entry.row.path)
    }
}
