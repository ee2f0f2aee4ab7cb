// No `pragma ComponentBehavior: Bound` here: the dock row is built inside the main view's Loaders.
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// The dock's own items, left to right: the "Next tip" button while tips are shown, the index
// activity ring, and the chevron that points up or down as the index progress details are closed
// or open. The dock row around them owns the tip line, the click that opens the details and the
// mascot; the tips rotate in the window's state.
RowLayout {
    id: dock

    spacing: 12

    // The window can be seen: the ring's timers run only then.
    readonly property bool window_seen: AppState.window_shown && RootState.window_visible

    Loader {
        objectName: "next_tip_slot"
        active: Tips.status_shows_tip
        visible: active
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        Layout.alignment: Qt.AlignVCenter
        sourceComponent: TooltipIconButton {
            objectName: "next_tip_button"
            size: 24
            glyph: 3
            glyphSize: 14
            overlay: false
            tooltip: "Next tip"
            onClicked: Tips.next_tip()
        }
    }

    IndexActivityRing {
        objectName: "index_activity_ring"
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        Layout.alignment: Qt.AlignVCenter
        shown: dock.window_seen
        // Neither busy nor done until the first index status says which.
        opacity: DockStatus.status_known ? 1 : 0
        // Storing stopped, scanned pages left for OCR that is off, or a chosen folder that cannot
        // be read, is no finished index: the ring stands still in its paused look.
        idle: !DockStatus.index_busy && !DockStatus.storing_stopped && !DockStatus.ocr_paused
            && !DockStatus.folders_unreadable
        paused: DockStatus.ocr_paused || DockStatus.storing_stopped
            || (DockStatus.folders_unreadable && !DockStatus.index_busy)
        progress: DockStatus.index_progress_value
    }

    Loader {
        objectName: "details_chevron_slot"
        active: DockStatus.index_details_available
        visible: active
        Layout.preferredWidth: 16
        Layout.preferredHeight: 16
        Layout.alignment: Qt.AlignVCenter
        sourceComponent: IconGlyph {
            objectName: "details_chevron"
            kind: 1
            size: 16
            lineWidth: 2
            color: Theme.placeholder
            // Right-pointing glyph turned up while the details are closed, down while open.
            rotation: DockStatus.progress_details_open ? 90 : -90
            Behavior on rotation {
                NumberAnimation {
                    duration: 300
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
                }
            }
        }
    }
}
