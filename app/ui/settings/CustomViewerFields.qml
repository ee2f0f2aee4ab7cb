pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The custom viewer's executable and argument line. Each stored change runs a settings job and a
// save, so the fields keep what is typed to themselves and send both values once editing ends:
// Return, leaving the field, or the block going away with unsent text.
Item {
    id: block

    readonly property bool pending: pathField.text !== AppState.custom_viewer_path_text
        || argsField.text !== AppState.custom_viewer_args_text

    function commit() {
        if (!block.pending)
            return;
        const path = pathField.text;
        const args = argsField.text;
        AppState.custom_viewer_path_text = path;
        AppState.custom_viewer_args_text = args;
        Bridge.set_custom_viewer(path, args);
    }

    implicitHeight: fields.implicitHeight + 22
    height: implicitHeight

    Component.onDestruction: block.commit()

    Connections {
        target: pathField.inputItem

        function onEditingFinished() {
            block.commit();
        }
    }

    Connections {
        target: argsField.inputItem

        function onEditingFinished() {
            block.commit();
        }
    }

    Column {
        id: fields

        x: 14
        y: 10
        width: Math.max(block.width - 26, 0)
        spacing: 8

        Item {
            width: fields.width
            height: 34

            TextField {
                id: pathField

                objectName: "viewer_path"
                width: Math.max(parent.width - 8 - browse.width, 0)
                height: 34
                text: AppState.custom_viewer_path_text
                placeholder: "Path to PDF viewer executable"
                label: "Viewer executable"
                // A value set without the keyboard (assistive technology) ends its edit at once.
                onEdited: {
                    if (!pathField.inputFocused)
                        block.commit();
                }
            }

            PushButton {
                id: browse

                objectName: "viewer_browse"
                x: parent.width - width
                text: "Browse…"
                onClicked: {
                    block.commit();
                    Bridge.choose_viewer_executable();
                }
            }
        }

        TextField {
            id: argsField

            objectName: "viewer_args"
            width: fields.width
            height: 34
            text: AppState.custom_viewer_args_text
            placeholder: "Arguments, e.g. -page {page} \"{path}\""
            label: "Viewer arguments"
            onEdited: {
                if (!argsField.inputFocused)
                    block.commit();
            }
        }

        Text {
            width: fields.width
            text: "Placeholders: {page} for page number, {path} for the PDF path."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(11.5)
            color: Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
