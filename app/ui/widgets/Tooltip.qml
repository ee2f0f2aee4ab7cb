pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import VornPdf

// Hover tooltip: placed inside a control, it fills it, watches the pointer without taking any
// input, and after the pointer has rested for `delay` ms shows a one-line bubble 8 px below the
// pointer. Leaving the control closes the bubble; so does removing the control, since the popup is
// its child. Clicks never close it. The bubble is inverted against the window: light on the dark
// theme, dark on the light theme; `forceLight` keeps the light bubble in both (viewer overlays).
Item {
    id: root

    property string text: ""
    property bool forceLight: false
    // The host's presence condition; an inactive tooltip never shows.
    property bool active: root.text !== ""
    property int delay: Theme.tooltipDelay
    property real offset: 8
    readonly property bool shown: popup.opened
    readonly property bool hovered: hover.hovered
    readonly property Item bubble: bubbleItem

    anchors.fill: parent

    function close() {
        restTimer.stop();
        popup.close();
    }

    function showNow() {
        // A new show replaces any bubble still open for this control.
        popup.close();
        popup.x = hover.point.position.x;
        popup.y = hover.point.position.y + root.offset;
        popup.open();
    }

    onActiveChanged: if (!root.active) root.close()

    HoverHandler {
        id: hover

        enabled: root.active
        onHoveredChanged: {
            if (hover.hovered) {
                if (root.delay < 1)
                    root.showNow();
                else
                    restTimer.restart();
            } else {
                root.close();
            }
        }
        onPointChanged: {
            if (hover.hovered && !popup.opened && restTimer.running)
                restTimer.restart();
        }
    }

    Timer {
        id: restTimer

        interval: Math.max(root.delay, 1)
        onTriggered: if (hover.hovered && root.active) root.showNow()
    }

    Controls.Popup {
        id: popup

        closePolicy: Controls.Popup.NoAutoClose
        modal: false
        focus: false
        padding: 0
        margins: 0
        background: null
        enter: null
        exit: null

        contentItem: Rectangle {
            id: bubbleItem

            readonly property bool light: root.forceLight || Theme.dark

            implicitWidth: label.implicitWidth + 16
            implicitHeight: label.implicitHeight + 10
            radius: Theme.radiusTooltip
            color: bubbleItem.light ? "#e6eeec" : "#0e1e1d"

            Text {
                id: label

                x: 8
                y: 5
                width: bubbleItem.width - 16
                height: bubbleItem.height - 10
                text: root.text
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.family: Theme.fontBody
                font.pixelSize: Theme.textTooltip
                font.weight: Font.Medium
                color: bubbleItem.light ? "#0e1618" : "#e6eceb"
                Accessible.role: Accessible.StaticText
                Accessible.name: root.text
            }
        }
    }
}
