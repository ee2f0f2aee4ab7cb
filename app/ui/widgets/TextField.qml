pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// Single-line text entry with a placeholder and a focus border. The host binds `text` both ways and
// hears user edits through `edited`; text the host writes itself is not reported back.
Rectangle {
    id: root

    property alias text: input.text
    property string placeholder: ""
    property string label: ""
    readonly property alias inputItem: input
    readonly property bool inputFocused: input.activeFocus

    signal edited(string text)

    implicitHeight: 34
    implicitWidth: 160
    radius: Theme.radiusField
    color: Theme.surface
    border.width: input.activeFocus ? 1.5 : 1
    border.color: input.activeFocus ? Theme.accent : Theme.fieldBorder

    // Replaces the text as the accessibility set-value action does: reported like typing.
    function setValueAsUser(value) {
        input.text = value;
        root.edited(input.text);
    }

    // The input starts 10 px from the top like the placeholder. Its box is one text line high: a
    // TextInput shorter than its line scrolls the text upwards to keep the cursor in view, which
    // would lift the text above the placeholder's. The clip keeps long text inside the frame.
    Item {
        x: 10
        width: Math.max(root.width - 20, 0)
        height: root.height
        clip: true

        TextInput {
            id: input

            y: 10
            width: parent.width
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(Theme.textField)
            color: Theme.ink
            selectByMouse: true
            activeFocusOnTab: true
            onTextEdited: root.edited(input.text)

            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            Accessible.description: input.text
            Accessible.editable: true
            Accessible.readOnly: false
        }
    }

    // Shown only while the field is empty; presses go through to the input underneath.
    Text {
        objectName: "placeholder"
        visible: input.text === ""
        x: 10
        y: 10
        width: root.width - 20
        text: root.placeholder
        textFormat: Text.PlainText
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(Theme.textField)
        color: Theme.placeholder
        Accessible.ignored: true
    }
}
