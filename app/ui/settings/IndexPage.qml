pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// The "Index" page: what the index holds, deleting it, the skipped PDFs, the diagnostics report,
// the quick-lookup command and the keyboard and mouse help.
Column {
    id: page

    readonly property string mod: AppState.modifier_key_label
    readonly property var shortcuts: [
        [page.mod + "+K / /", "Focus the search box"],
        [page.mod + "+F", "Search only the open PDF"],
        ["Tab / →", "Accept the grey completion"],
        ["↑ / ↓, Enter", "Step through search results"],
        // The letters are the search field's own text while it has the focus (it keeps it after
        // a hit opened by keyboard): they act in the viewer, and the rows say so.
        ["F3 / N", "Step between matches on the page (N when the viewer has the focus)"],
        ["PgUp / PgDn", "Turn pages"],
        [page.mod + "+G", "Jump to page"],
        ["F", "Maximize the viewer when it has the focus, Esc to leave"],
        ["P", "Pin the page when the viewer has the focus"],
        ["Drag", "Select an area; zoomed in, drag from text or Shift+drag (blank space or " + page.mod
            + "+drag pans)"],
        // Shift copies a quote with its citation, or the table when the selection holds one.
        [page.mod + "+C / " + page.mod + "+Shift+C", "Copy selected text / quote with citation, or table"],
        ["Double-click", "Zoom in, or back to fit"],
        [page.mod + "+wheel, " + page.mod + "+0", "Zoom, fit"],
        ["Right-click", "More actions"]
    ]

    spacing: 10

    SettingHint {
        width: page.width
        text: "Index"
    }

    SettingsCard {
        objectName: "index_card"
        width: page.width

        SettingRow {
            objectName: "delete_row"
            width: page.width
            title: AppState.index_summary_text
            // Deleting rebuilds the index only; what the user made (pins, favourites, history)
            // lives outside it and stays, and the confirmation says the same.
            hint: "Deleting clears the search index only; your files on disk, pins, favourites and history stay."

            PushButton {
                objectName: "delete_index"
                kind: "danger"
                text: "Delete index"
                onClicked: AppState.delete_index_dialog_visible = true
            }
        }

        Divider {
            visible: skippedRow.visible
            width: page.width
        }

        SettingRow {
            id: skippedRow

            objectName: "skipped_row"
            visible: AppState.unreadable_file_count + AppState.encrypted_file_count > 0
            width: page.width
            title: "Skipped PDFs"
            hint: AppState.index_problem_text

            PushButton {
                objectName: "view_skipped"
                text: "View list"
                onClicked: Bridge.view_skipped_files()
            }
        }

        Divider {
            width: page.width
        }

        SettingRow {
            width: page.width
            title: "Diagnostics"
            hint: "Copies app version, index counts, and recent log lines for troubleshooting."

            PushButton {
                objectName: "copy_diagnostics"
                text: "Copy diagnostics"
                onClicked: Bridge.copy_diagnostics()
            }
        }
    }

    SettingHint {
        width: page.width
        text: "Quick lookup"
    }

    SettingsCard {
        width: page.width

        SettingRow {
            width: page.width
            title: "Search from any app"
            hint: AppState.lookup_hint_text

            PushButton {
                objectName: "copy_command"
                text: "Copy command"
                onClicked: Bridge.copy_lookup_command()
            }
        }

        Item {
            width: page.width
            height: commandText.implicitHeight + 13

            Text {
                id: commandText

                objectName: "lookup_command"
                x: 14
                width: Math.max(page.width - 26, 0)
                text: AppState.lookup_command_text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontBody
                font.pixelSize: Theme.textHint
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    SettingHint {
        width: page.width
        text: "Keyboard and mouse"
    }

    // The help is text only, yet Tab stops on it with a visible ring: the settings body then
    // scrolls it into view, and the arrow and page keys scroll on through it. Descriptions too
    // long for one line wrap, so none is cut off; the card grows past its 460 px to hold them.
    SettingsCard {
        objectName: "shortcuts_card"
        width: page.width
        border.width: shortcuts.activeFocus ? 2 : 1
        border.color: shortcuts.activeFocus ? Theme.accent : Theme.divider

        Item {
            id: shortcuts

            objectName: "shortcuts_table"
            width: page.width
            height: Math.max(460, shortcut_rows.implicitHeight + 12)
            activeFocusOnTab: true
            Accessible.role: Accessible.List
            Accessible.name: "Keyboard and mouse"

            Column {
                id: shortcut_rows

                y: 6
                width: page.width

                Repeater {
                    model: page.shortcuts

                    delegate: ShortcutHelpRow {
                        required property var modelData

                        width: page.width
                        keys: modelData[0]
                        action: modelData[1]
                    }
                }
            }
        }
    }
}
