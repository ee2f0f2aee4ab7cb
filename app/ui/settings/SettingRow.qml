pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// One setting: the title over its wrapping hint on the left and one control at the right end,
// hanging 13 px below the row's top. The text column takes what the control leaves; a narrower
// card only wraps the hint and makes the row taller, never less than 56 px.
Item {
    id: row

    property string title: ""
    property string hint: ""
    // The control (switch, choice chip or button) goes into the slot at the right.
    default property alias control: slot.data
    readonly property real columnWidth: Math.max(row.width - 38 - slot.width, 0)
    readonly property alias titleItem: titleText
    readonly property alias hintItem: hintText

    implicitHeight: Math.max(56, texts.implicitHeight + 26, slot.height + 26)
    height: implicitHeight

    Column {
        id: texts

        x: 14
        y: 13 + Math.max(row.height - 26 - texts.implicitHeight, 0) / 2
        width: row.columnWidth
        spacing: 3

        Text {
            id: titleText

            objectName: "title"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(Theme.textRowTitle)
            font.weight: Font.Medium
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            id: hintText

            objectName: "hint"
            visible: row.hint !== ""
            width: parent.width
            text: row.hint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontBody
            font.pixelSize: Theme.textHint
            color: Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Item {
        id: slot

        objectName: "control_slot"
        x: row.width - 12 - slot.width
        y: 13
        width: slot.childrenRect.width
        height: slot.childrenRect.height
    }
}
