pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// One line of the search tools card: a pill with a piece of query syntax and a muted explanation.
// The whole row is a button.
Rectangle {
    id: root

    property string token: ""
    property string explanation: ""
    readonly property bool hovered: area.containsMouse
    readonly property real pillWidth: Math.max(tokenText.implicitWidth + 14, 30)

    signal clicked

    implicitHeight: 32
    height: 32
    implicitWidth: root.pillWidth + explanationText.implicitWidth + 24
    radius: Theme.radiusRowChip
    color: area.containsMouse ? Theme.surface : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: root.token + ": " + root.explanation
    Accessible.onPressAction: root.clicked()

    Rectangle {
        id: pill

        objectName: "pill"
        x: 6
        y: 5
        width: root.pillWidth
        height: 22
        radius: 6
        color: area.containsMouse ? Theme.hoverFill : Theme.surface

        Text {
            id: tokenText

            anchors.centerIn: parent
            text: root.token
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(12.5)
            font.weight: Font.DemiBold
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: root.token
        }
    }

    Text {
        id: explanationText

        objectName: "explanation"
        x: 6 + root.pillWidth + 10
        width: Math.max(root.width - x - 8, 0)
        height: 32
        verticalAlignment: Text.AlignVCenter
        text: root.explanation
        textFormat: Text.PlainText
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        font.family: Theme.fontBody
        font.pixelSize: 13
        color: Theme.placeholder
        Accessible.role: Accessible.StaticText
        Accessible.name: root.explanation
    }

    MouseArea {
        id: area

        width: root.width
        height: 32
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
