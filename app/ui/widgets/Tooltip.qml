pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import VornPdf

// Hover tooltip: placed inside a control, it fills it, watches the pointer without taking any
// input, and after the pointer has rested for `delay` ms shows a one-line bubble 8 px below the
// pointer. Leaving the control closes the bubble; so does removing the control, which owns the
// bubble. Clicks never close it. The bubble is inverted against the window: light on the dark
// theme, dark on the light theme; `forceLight` keeps the light bubble in both (viewer overlays).
// Only one item under the pointer receives hover: a host whose own MouseArea hovers passes it as
// `area`, and the tooltip then follows that area instead of watching the pointer itself; a host
// that watches a whole strip with a HoverHandler passes that as `hoverHandler`, so the tooltip
// takes no hover from the controls on the strip.
// `ownWindow` shows the bubble in a small window of its own at the pointer's place on the screen
// instead, so a control near the edge of a small window (a clip on a narrow board) keeps its whole
// tooltip, which the window's edge would otherwise cut.
// The bubble also closes when its control is hidden or disabled (everything under a modal overlay
// is), and when the window hides or changes size: a control that no pointer event reaches any more
// never leaves.
Item {
    id: root

    property string text: ""
    property bool forceLight: false
    // The host's presence condition; an inactive tooltip never shows.
    property bool active: root.text !== ""
    property int delay: Theme.tooltipDelay
    property real offset: 8
    readonly property bool shown: bubbleItem.visible
    // The pointer rests and the delay runs.
    readonly property bool waiting: restTimer.running
    property MouseArea area: null
    property HoverHandler hoverHandler: null
    property bool ownWindow: false
    // The bubble's own window, made at the first show.
    property Window popup: null
    // The control can be seen and used.
    readonly property bool usable: root.visible && root.enabled && root.Window.window !== null
        && root.Window.window.visible
    readonly property bool hovered: root.usable && (root.area ? root.area.containsMouse
        : root.hoverHandler ? root.hoverHandler.hovered : hover.hovered)
    readonly property Item bubble: bubbleItem

    anchors.fill: parent

    function close() {
        restTimer.stop();
        bubbleItem.visible = false;
        if (root.popup)
            root.popup.visible = false;
    }

    function pointer() {
        if (root.area)
            return root.area.mapToItem(root, root.area.mouseX, root.area.mouseY);
        if (root.hoverHandler) {
            const at = root.hoverHandler.point.position;
            return root.hoverHandler.parent.mapToItem(root, at.x, at.y);
        }
        return hover.point.position;
    }

    function showNow() {
        if (root.ownWindow) {
            root.showInOwnWindow();
            return;
        }
        // One bubble per control: showing again moves the one there is.
        const layer = bubbleItem.parent;
        const p = root.mapToItem(layer, root.pointer());
        bubbleItem.x = Math.max(0, Math.min(p.x, layer.width - bubbleItem.width));
        bubbleItem.y = Math.max(0, Math.min(p.y + root.offset, layer.height - bubbleItem.height));
        bubbleItem.visible = true;
    }

    // The bubble's window 8 px below the pointer, kept inside the screen the control is on.
    function showInOwnWindow() {
        if (!root.popup)
            root.popup = popupComponent.createObject(root, { transientParent: root.Window.window });
        const p = root.pointer();
        const at = root.mapToGlobal(p.x, p.y + root.offset);
        const w = Math.ceil(bubbleItem.implicitWidth);
        const h = Math.ceil(bubbleItem.implicitHeight);
        const left = root.Screen.virtualX;
        const top = root.Screen.virtualY;
        const right = left + Math.max(root.Screen.desktopAvailableWidth, root.Screen.width);
        const bottom = top + Math.max(root.Screen.desktopAvailableHeight, root.Screen.height);
        root.popup.width = w;
        root.popup.height = h;
        root.popup.x = Math.max(left, Math.min(at.x, right - w));
        root.popup.y = Math.max(top, Math.min(at.y, bottom - h));
        bubbleItem.x = 0;
        bubbleItem.y = 0;
        bubbleItem.visible = true;
        root.popup.visible = true;
    }

    function hoverChanged() {
        if (root.hovered && root.active) {
            if (root.delay < 1)
                root.showNow();
            else
                restTimer.restart();
        } else {
            root.close();
        }
    }

    // The pointer's last place: the window repeats hover events while anything moves under a
    // resting pointer, and only a real move restarts the wait (after a resize closed the bubble
    // too, while the control still counts as hovered).
    property point lastPointer: Qt.point(-1, -1)

    function pointerMoved() {
        const at = root.pointer();
        if (at.x === root.lastPointer.x && at.y === root.lastPointer.y)
            return;
        root.lastPointer = at;
        if (root.hovered && !bubbleItem.visible)
            restTimer.restart();
    }

    // A resized window moves its controls away from under a resting pointer, and a control the
    // pointer is no longer over may never hear that it was left: the bubble, placed for the old
    // layout, closes with the resize.
    function windowResized() {
        if (bubbleItem.visible || restTimer.running)
            root.close();
    }

    Connections {
        target: root.Window.window

        function onWidthChanged() {
            root.windowResized();
        }

        function onHeightChanged() {
            root.windowResized();
        }
    }

    // Becoming active under a resting pointer starts the wait as entering does.
    onActiveChanged: root.hoverChanged()
    onHoveredChanged: root.hoverChanged()

    HoverHandler {
        id: hover

        enabled: root.active && root.area === null && root.hoverHandler === null
        onPointChanged: root.pointerMoved()
    }

    Connections {
        target: root.hoverHandler
        enabled: root.hoverHandler !== null

        function onPointChanged() {
            root.pointerMoved();
        }
    }

    Connections {
        target: root.area
        enabled: root.area !== null

        function onPositionChanged() {
            root.pointerMoved();
        }
    }

    Timer {
        id: restTimer

        interval: Math.max(root.delay, 1)
        onTriggered: if (root.hovered && root.active) root.showNow()
    }

    Component {
        id: popupComponent

        // Shown without taking the focus or any input, and without a frame of the window manager.
        Window {
            flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
            color: "transparent"
            visible: false
        }
    }

    // The bubble lives in the window's overlay layer, above everything, but owned by this item, so
    // it goes when the control goes. It takes no input: a bubble that lands under the pointer (moved
    // back inside the window) must not take the hover away from its own control.
    Rectangle {
        id: bubbleItem

        readonly property bool light: root.forceLight || Theme.dark

        parent: root.ownWindow ? (root.popup ? root.popup.contentItem : root) : (T.Overlay.overlay ?? root)
        visible: false
        z: 1
        width: Math.min(bubbleItem.implicitWidth, bubbleItem.parent ? bubbleItem.parent.width : bubbleItem.implicitWidth)
        implicitWidth: label.implicitWidth + 16
        implicitHeight: label.implicitHeight + 10
        height: bubbleItem.implicitHeight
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
