pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// One-of-several choice: equally wide segments with a translucent marker gliding to the chosen one.
// The chip never changes `selectedIndex` itself; it reports `optionChosen(index)` and the owner
// stores the index where `selectedIndex` is bound from.
Rectangle {
    id: root

    // A JS array of strings or a string-list model.
    property var options: []
    property int selectedIndex: 0
    property bool framed: false
    property real segmentWidth: 64
    property string label: ""
    readonly property int count: repeater.count
    readonly property real inset: root.framed ? 3 : 0

    signal optionChosen(int index)

    implicitWidth: root.count * root.segmentWidth + Math.max(root.count - 1, 0) * 2 + (root.framed ? 6 : 0)
    implicitHeight: 36
    width: implicitWidth
    height: implicitHeight
    radius: Theme.radiusChoicePlate
    color: root.framed ? Theme.inverseInk : "transparent"

    Accessible.role: Accessible.PageTabList
    Accessible.name: root.label

    Rectangle {
        id: marker

        objectName: "marker"
        visible: root.selectedIndex >= 0
        x: (root.segmentWidth + 2) * Math.max(root.selectedIndex, 0) + root.inset
        y: root.inset
        width: root.segmentWidth
        height: 30
        radius: 9
        color: Theme.accentWash
        border.width: 1
        border.color: Theme.accentMarker

        Behavior on x {
            NumberAnimation {
                duration: 280
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.2, 0.8, 0.2, 1.0, 1, 1]
            }
        }
    }

    Repeater {
        id: repeater

        model: root.options

        delegate: Rectangle {
            id: segment

            required property int index
            required property var modelData
            readonly property string optionText: String(segment.modelData)
            readonly property bool chosen: segment.index === root.selectedIndex

            x: root.inset + segment.index * (root.segmentWidth + 2)
            y: root.inset
            width: root.segmentWidth
            height: 30
            radius: 9
            color: "transparent"
            border.width: segment.activeFocus ? 1.5 : 0
            border.color: Theme.accent
            activeFocusOnTab: true

            Accessible.role: Accessible.PageTab
            Accessible.name: segment.optionText
            Accessible.checkable: true
            Accessible.checked: segment.chosen
            Accessible.onPressAction: root.optionChosen(segment.index)

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    root.optionChosen(segment.index);
                    event.accepted = true;
                } else {
                    event.accepted = false;
                }
            }

            MouseArea {
                id: segmentArea

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    segment.forceActiveFocus(Qt.MouseFocusReason);
                    root.optionChosen(segment.index);
                }
            }

            Text {
                anchors.centerIn: parent
                text: segment.optionText
                textFormat: Text.PlainText
                font.family: Theme.fontBody
                font.pixelSize: Theme.textChip
                font.weight: segment.chosen ? Font.DemiBold : Font.Medium
                color: segment.chosen ? Theme.accent : segmentArea.containsMouse ? Theme.ink : Theme.placeholder

                Behavior on color {
                    ColorAnimation {
                        duration: 160
                    }
                }
            }
        }
    }
}
