pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// One entry of the recent searches: a magnifier and an earlier query; clicking searches it again.
Rectangle {
    id: root

    property string query: ""
    readonly property bool hovered: area.containsMouse

    signal clicked

    implicitHeight: 32
    height: 32
    implicitWidth: 8 + 14 + 10 + queryText.implicitWidth + 8
    radius: Theme.radiusRowChip
    color: area.containsMouse || root.activeFocus ? Theme.surface : "transparent"
    // A Tab stop like the card's other buttons: the ring shows where the keys go.
    activeFocusOnTab: true
    border.width: root.activeFocus ? 2 : 0
    border.color: Theme.accent

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.clicked();
            event.accepted = true;
        } else {
            event.accepted = false;
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: "Search again for " + root.query
    Accessible.onPressAction: root.clicked()

    IconGlyph {
        x: 8
        y: (32 - 14) / 2
        kind: 7
        size: 14
        color: area.containsMouse ? Theme.glyph : Theme.placeholder
    }

    Text {
        id: queryText

        x: 32
        width: Math.max(root.width - 40, 0)
        height: 32
        verticalAlignment: Text.AlignVCenter
        text: root.query
        textFormat: Text.PlainText
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        font.family: Theme.fontBody
        font.pixelSize: Theme.textSearchAgain
        color: area.containsMouse ? Theme.ink : Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: root.query
    }

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
