pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// The "Folders" page: the folders to index and the folders every scan passes over, each list in a
// card with its buttons. The lists are the controller's; a remove reports the row's index and the
// controller answers with the shortened list.
Column {
    id: page

    spacing: 10

    SettingHint {
        width: page.width
        text: "Folders to index"
    }

    SettingsCard {
        objectName: "watched_card"
        width: page.width

        Repeater {
            objectName: "watched_rows"
            model: AppState.indexed_folders

            delegate: FolderRow {
                required property int index
                required property string modelData

                width: page.width
                rowIndex: index
                path: modelData
                removeLabel: "Stop indexing this folder"
                onRemoveClicked: Bridge.remove_folder(index)
            }
        }

        Divider {
            visible: AppState.indexed_folders.length > 0
            width: page.width
        }

        Item {
            width: page.width
            height: 54

            Row {
                x: 10
                y: 10
                spacing: 8

                PushButton {
                    objectName: "add_folder"
                    icon: 14
                    text: "Add folder"
                    onClicked: Bridge.add_folder()
                }

                PushButton {
                    objectName: "rescan_now"
                    icon: 24
                    text: "Rescan now"
                    onClicked: Bridge.rescan_now()
                }
            }
        }
    }

    SettingHint {
        width: page.width
        text: "Skipped folders"
    }

    SettingsCard {
        objectName: "skipped_card"
        width: page.width

        Repeater {
            objectName: "skipped_rows"
            model: AppState.excluded_folders

            delegate: FolderRow {
                required property int index
                required property string modelData

                width: page.width
                rowIndex: index
                path: modelData
                removeLabel: "Stop skipping this folder"
                onRemoveClicked: Bridge.remove_excluded_folder(index)
            }
        }

        Divider {
            visible: AppState.excluded_folders.length > 0
            width: page.width
        }

        Item {
            width: page.width
            height: Math.max(34, skipHint.implicitHeight) + 20

            PushButton {
                id: skipButton

                objectName: "exclude_folder"
                x: 10
                y: 10
                icon: 14
                text: "Skip a folder"
                onClicked: Bridge.exclude_folder()
            }

            Text {
                id: skipHint

                x: skipButton.x + skipButton.width + 12
                y: 10
                width: Math.max(parent.width - x - 10, 0)
                height: parent.height - 20
                verticalAlignment: Text.AlignVCenter
                text: "Every scan passes over these."
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.family: Theme.fontBody
                font.pixelSize: Theme.textHint
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
