pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf

// What an empty pane says: "Nothing open" over a hint, centred in the band between the action
// bar and the toolbar. The colours are the viewer's own and stay the same in both themes.
ColumnLayout {
    id: root

    property real pane_width: 0
    property real pane_height: 0
    property bool is_compare_side: false

    readonly property string hint: root.is_compare_side
        ? "Click this side, then a pin or a match, to open it here."
        : "Pick a match to see its page, with every hit highlighted."

    x: 0
    y: 66
    width: root.pane_width
    height: Math.max(root.pane_height - 66 - 78, 0)
    spacing: 6

    Item { Layout.fillHeight: true; Layout.minimumHeight: 40 }

    Text {
        objectName: "empty_title"
        Layout.leftMargin: 40
        Layout.preferredWidth: Math.max(root.pane_width - 80, 0)
        text: "Nothing open"
        textFormat: Text.PlainText
        font.family: Theme.fontBody
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: Theme.overlayInk
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "empty_hint"
        Layout.leftMargin: 40
        Layout.preferredWidth: Math.max(root.pane_width - 80, 0)
        text: root.hint
        textFormat: Text.PlainText
        font.family: Theme.fontBody
        font.pixelSize: 14
        color: Theme.overlayMuted
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item { Layout.fillHeight: true; Layout.minimumHeight: 40 }
}
