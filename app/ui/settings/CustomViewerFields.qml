pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The custom viewer's executable and argument line. Every edit of either field is stored at once
// as the pair (path, arguments); Return and leaving a field send nothing more. The settings save
// writes only the newest settings, so a burst of keystrokes does not queue a write per key.
Item {
    id: block

    function send_edit() {
        const path = pathField.text;
        const args = argsField.text;
        AppState.custom_viewer_path_text = path;
        AppState.custom_viewer_args_text = args;
        Bridge.set_custom_viewer(path, args);
    }

    implicitHeight: fields.implicitHeight + 22
    height: implicitHeight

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
                onEdited: block.send_edit()
            }

            PushButton {
                id: browse

                objectName: "viewer_browse"
                x: parent.width - width
                text: "Browse…"
                onClicked: Bridge.choose_viewer_executable()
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
            onEdited: block.send_edit()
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
