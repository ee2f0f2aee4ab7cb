pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf

// The search-by-meaning offer of the first-run setup: a title, a wrapped explanation and an
// on/off switch at the right edge. The card keeps no state: it draws `checked` and reports
// `toggled(!checked)`. The same shape (texts beside a switch, at least 56 px high) is the update
// card and, unframed, each folder row of the setup.
Rectangle {
    id: card

    property bool checked: true
    property string title: "Search by meaning"
    property string description: "Find pages by topic, not just exact words. Downloads 45\u2013259 MB of models on first use; you can change this later in Settings."
    property string switchLabel: card.title
    property bool framed: true
    property int descriptionWrap: Text.WordWrap
    readonly property Item toggle: toggle

    signal toggled(bool value)

    implicitHeight: Math.max(56, 13 + texts.implicitHeight + 13)
    height: implicitHeight
    radius: card.framed ? 13 : 0
    color: card.framed ? Theme.surface : "transparent"
    border.width: card.framed ? 1 : 0
    border.color: Theme.divider

    ColumnLayout {
        id: texts

        x: 14
        width: Math.max(0, card.width - 78)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Text {
            objectName: "card_title"
            Layout.fillWidth: true
            text: card.title
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(Theme.textRowTitle)
            font.weight: Font.Medium
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "card_description"
            Layout.fillWidth: true
            visible: card.description !== ""
            text: card.description
            textFormat: Text.PlainText
            wrapMode: card.descriptionWrap
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(Theme.textHint)
            color: Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    ToggleSwitch {
        id: toggle

        objectName: "card_switch"
        x: card.width - 52
        y: 13
        checked: card.checked
        label: card.switchLabel
        onToggled: value => card.toggled(value)
    }
}
