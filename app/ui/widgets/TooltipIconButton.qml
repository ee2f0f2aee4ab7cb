pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// Square icon button with a hover tooltip. `overlay` buttons sit on the viewer's dark glass and use
// fixed colours in both themes (their tooltips stay light); the others (top bar) follow the theme.
// A click never takes focus; Tab does, and Space or Return then activate the button.
Item {
    id: root

    property real size: 34
    property int glyph: 0
    property real glyphSize: 18
    property bool glyphFilled: false
    property string tooltip: ""
    property bool toggled: false
    // The glyph colour while toggled (the top bar's refine button marks it in the accent colour).
    property color toggledColor: Theme.amber
    property bool checkable: false
    property bool available: true
    property bool overlay: true
    // Keep the tooltip trigger even with an empty text (a few bars always have one).
    property bool alwaysTooltip: false
    // The tooltip in a small window of its own (buttons near the edge of a small window).
    property bool tooltipWindow: false
    // A resized window can move the button away from under a resting pointer, and the area may
    // then never hear that it was left: its hover counts again once the pointer moves over it.
    property bool hoverStale: false
    // A disabled area keeps the hover it had (under a modal overlay, say): it counts no more.
    readonly property bool hovered: area.containsMouse && root.enabled && !root.hoverStale
    readonly property bool pressed: area.pressed

    signal clicked

    implicitWidth: root.size
    implicitHeight: root.size
    opacity: root.available ? 1.0 : 0.4
    activeFocusOnTab: root.available

    function activate() {
        if (root.available)
            root.clicked();
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.activate();
            event.accepted = true;
        } else {
            event.accepted = false;
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: root.tooltip
    Accessible.checkable: root.checkable
    Accessible.checked: root.checkable && root.toggled
    Accessible.onPressAction: root.activate()

    Rectangle {
        id: body

        objectName: "body"
        anchors.fill: parent
        radius: root.size * Theme.iconButtonRadiusFactor
        border.width: root.activeFocus ? 2 : 0
        border.color: root.overlay ? Theme.overlayMint : Theme.accent
        color: {
            if (!root.hovered || !root.available)
                return "transparent";
            return root.overlay ? Theme.overlayHoverFill : Theme.surface;
        }

        Behavior on color {
            ColorAnimation {
                duration: Theme.colourFade
            }
        }
    }

    Item {
        id: iconBox

        x: (root.size - root.glyphSize) / 2
        y: (root.size - root.glyphSize) / 2
        width: root.glyphSize
        height: root.glyphSize
        scale: area.pressed ? 0.9 : 1.0

        Behavior on scale {
            NumberAnimation {
                duration: 120
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }

        IconGlyph {
            objectName: "glyph"
            kind: root.glyph
            size: root.glyphSize
            filled: root.glyphFilled
            color: {
                if (root.toggled)
                    return root.toggledColor;
                if (root.overlay)
                    return root.hovered ? Theme.overlayGlyphHovered : Theme.overlayGlyph;
                return root.hovered ? Theme.ink : Theme.glyph;
            }
        }
    }

    Connections {
        target: root.Window.window

        function onWidthChanged() {
            root.hoverStale = true;
        }

        function onHeightChanged() {
            root.hoverStale = true;
        }
    }

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
        onPositionChanged: root.hoverStale = false
        onContainsMouseChanged: root.hoverStale = false
    }

    Tooltip {
        objectName: "tooltip"
        area: area
        text: root.tooltip
        active: root.tooltip !== "" || root.alwaysTooltip
        forceLight: root.overlay
        ownWindow: root.tooltipWindow
    }
}
