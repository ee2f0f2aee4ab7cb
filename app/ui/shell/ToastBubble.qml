pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// The transient message, drawn over every panel and dialog. Every new toast, also one with the
// same text, shows it for a full 4.5 s from its arrival.
//
// Its place is the bottom of the window, in the middle, unless that would lie over something the
// user may be about to press: the dock's own items, the index progress details, or the card of
// the settings or of a dialog. Then it moves above that thing or beside it (where it fits whole),
// and where neither is free, to the window's top edge, narrower than the card under it, so that
// a card's buttons and rows stay uncovered.
Item {
    id: toast

    readonly property real natural_width: Math.min(message.implicitWidth + 32, toast.width - 48)
    // The span of the dock's items (tip button, ring, chevron) along the window's bottom.
    property real avoid_left: 0
    property real avoid_right: 0
    // Further areas to keep clear, as rectangles in the toast's own coordinates.
    property var keep_clear: []
    readonly property var obstacles: {
        const list = []
        if (toast.avoid_right > toast.avoid_left)
            list.push(Qt.rect(toast.avoid_left, toast.height - Theme.rowDock, toast.avoid_right - toast.avoid_left, Theme.rowDock))
        for (const area of toast.keep_clear) {
            if (area && area.width > 0 && area.height > 0)
                list.push(area)
        }
        return list
    }
    readonly property var place: toast.choose_place(toast.natural_width, toast.width, toast.height, toast.obstacles)
    readonly property real bubble_width: toast.place.width
    readonly property real bubble_x: toast.place.x

    // The first free place of: the bottom middle; above each obstacle; beside each obstacle (right,
    // then left) at the bottom; else the top edge.
    function choose_place(w, width, height, areas) {
        const h = 40
        const gap = 12
        const bottom = height - h - 24
        const free = (x, y, bw) => {
            if (x < 8 || x + bw > width - 8 || y < 8)
                return false
            for (const a of areas) {
                if (x < a.x + a.width + 8 && a.x - 8 < x + bw && y < a.y + a.height + 8 && a.y - 8 < y + h)
                    return false
            }
            return true
        }
        const tries = [{ x: (width - w) / 2, y: bottom }]
        for (const a of areas)
            tries.push({ x: (width - w) / 2, y: Math.min(bottom, a.y - gap - h) })
        for (const a of areas) {
            const right = a.x + a.width
            tries.push({ x: right + (width - right - w) / 2, y: bottom })
            tries.push({ x: (a.x - w) / 2, y: bottom })
        }
        for (const t of tries) {
            if (free(t.x, t.y, w))
                return { x: t.x, y: t.y, width: w }
        }
        // Nothing is free: the top edge, no wider than the card below less its corner buttons.
        let narrow = w
        for (const a of areas) {
            if (a.y < 8 + h + 8)
                narrow = Math.min(narrow, Math.max(a.width - 2 * 64, 160))
        }
        return { x: (width - narrow) / 2, y: 8, width: narrow }
    }

    NinePatchShadow {
        target: bubble
        kind: "toast"
    }

    Rectangle {
        id: bubble

        objectName: "toast_bubble"
        x: toast.bubble_x
        y: toast.place.y + (RootState.toast_visible ? 0 : 20)
        width: toast.bubble_width
        height: 40
        radius: 12
        color: Theme.ink
        opacity: RootState.toast_visible ? 1 : 0
        visible: opacity > 0.01
        Behavior on opacity { NumberAnimation { duration: 220 } }
        Behavior on y {
            NumberAnimation { duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1] }
        }

        Text {
            id: message

            objectName: "toast_text"
            x: 16
            width: bubble.width - 32
            height: 40
            text: AppState.toast_text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.family: Theme.fontBody
            font.pixelSize: 13
            font.weight: 500
            color: Theme.inverseInk
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Timer {
        id: hide_timer

        objectName: "toast_timer"
        interval: 4500
        running: RootState.toast_visible
        onTriggered: RootState.toast_visible = false
    }

    Connections {
        target: RootState
        function onToast_restarted() {
            if (RootState.toast_visible)
                hide_timer.restart()
        }
    }
}
