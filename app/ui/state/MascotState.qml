pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import VornPdf.Base
import VornPdf.Parts
import VornPdf.Top
import VornPdf.Controller

// The mascot's animation machine: its poses, events, frames and the frame timer. The `Mascot`
// component draws what it says; components reach it as `MascotState.x`. It owns every mascot
// field: what the search field, the dock and the tips do reaches it through their signals.
Item {
    id: root

    readonly property bool mascot_wanted: AppState.show_mascot_mirror
    property bool mascot_shown: AppState.show_mascot_mirror
    property int mascot_clock: 0
    property int mascot_event: 0
    property bool mascot_event_active: false
    property int mascot_event_frame: 0
    property int mascot_event_frames_left: 0
    property int mascot_idle_frames: 0
    property int mascot_typing_frames: 0
    readonly property int mascot_index_pose: AppState.folder_scan_running ? 5
        : AppState.index_upgrade_running ? 5
        : AppState.pdf_reading_running ? 6
        : DockStatus.ocr_running ? 7 : 0
    readonly property bool mascot_watching: RootState.pointer_over_page
        && ((!!AppState.pane_view_main && AppState.pane_view_main.has_image)
            || (!!AppState.pane_view_compare && AppState.pane_view_compare.has_image))
        && AppState.preview_visible_mirror
    readonly property int mascot_pose: mascot_event_active ? mascot_event
        : mascot_typing_frames > 0 ? 1
        : mascot_watching ? 14
        : mascot_index_pose !== 0 ? mascot_index_pose
        : mascot_idle_frames >= 231 ? 8 : 0
    readonly property bool mascot_dig_alternate: mascot_pose === 5 && RootState.modulo(mascot_clock, 96) >= 48
    readonly property int mascot_sprite_row: mascot_row_of(mascot_pose)
    readonly property bool mascot_play_once: mascot_event_active && mascot_pose !== 2
    readonly property int mascot_frame: mascot_play_once
        ? Math.min(mascot_event_frame, mascot_frames_in_row(mascot_sprite_row) - 1)
        : RootState.modulo(mascot_clock, mascot_frames_in_row(mascot_sprite_row))
    readonly property real mascot_sway: mascot_pose !== 5 ? 0
        : (RootState.modulo(mascot_clock, 96) < 48 ? 0.2 * RootState.modulo(mascot_clock, 96) : 0.2 * (96 - RootState.modulo(mascot_clock, 96)))
    // The frame timer runs only while the mascot is on a visible window.
    readonly property bool mascot_animating: mascot_shown && AppState.window_shown && RootState.window_visible

    function mascot_row_of(pose) {
        if (pose === 5)
            return mascot_dig_alternate ? 6 : 5
        if (pose <= 4)
            return pose
        if (pose >= 6 && pose <= 13)
            return pose + 1
        return 15
    }

    function mascot_frames_in_row(row) {
        const frames = Theme.mascotFrames
        return row >= 0 && row < frames.length ? frames[row] : 16
    }

    Timer {
        id: mascot_frame_timer
        interval: 110
        repeat: true
        running: root.mascot_animating
        onTriggered: root.mascot_step()
    }

    // Tests drive the timer by hand through this.
    readonly property bool mascot_timer_running: mascot_frame_timer.running

    function play_mascot_event(pose, frames) {
        mascot_event = pose
        mascot_event_active = true
        mascot_event_frame = 0
        mascot_event_frames_left = frames
        mascot_idle_frames = 0
    }

    function mascot_step() {
        mascot_clock = RootState.saturating_add(mascot_clock)
        mascot_event_frame = RootState.saturating_add(mascot_event_frame)
        mascot_idle_frames = RootState.saturating_add(mascot_idle_frames)
        if (mascot_typing_frames > 0)
            mascot_typing_frames -= 1
        if (mascot_event_active) {
            mascot_event_frames_left -= 1
            if (mascot_event_frames_left <= 0) {
                mascot_event_active = false
                mascot_event_frame = 0
                if (mascot_event === 12)
                    mascot_shown = false
                mascot_event_finished(mascot_event)
            }
        }
    }

    function mascot_event_finished(event) {
        if (event === 2)
            play_mascot_event(AppState.has_results ? 3 : 4, 20)
    }

    readonly property bool mascot_clickable: mascot_shown
        && (!mascot_event_active || (mascot_event !== 12 && mascot_event !== 13))

    function mascot_clicked() {
        if (mascot_clickable)
            play_mascot_event(11, 14)
    }

    function mascot_hovered() {
        if (!mascot_event_active)
            play_mascot_event(9, 12)
    }

    Connections {
        target: SearchRequests
        // Typing ends a search's reaction and plays the typing pose for ten frames.
        function onQuery_typed() {
            if (root.mascot_event_active && root.mascot_event >= 2 && root.mascot_event <= 4)
                root.mascot_event_active = false
            root.mascot_typing_frames = 10
            root.mascot_idle_frames = 0
        }
        function onSearch_triggered() { root.play_mascot_event(2, 7) }
    }

    Connections {
        target: DockStatus
        function onProgress_details_toggled() { root.mascot_idle_frames = 0 }
    }

    Connections {
        target: Tips
        function onTip_action_run() { root.play_mascot_event(10, 5) }
    }

    // The mascot digs in or out when it is switched on or off; watching a page is not idling.
    Component.onCompleted: {
        RootState.watch("mascot_wanted", () => mascot_wanted, on => {
            if (AppState.show_mascot_mirror) {
                mascot_shown = true
                play_mascot_event(13, 20)
            } else {
                play_mascot_event(12, 16)
            }
        })
        RootState.watch("mascot_watching", () => mascot_watching, () => mascot_idle_frames = 0)
    }

    onMascot_wantedChanged: RootState.mark("mascot_wanted")
    onMascot_watchingChanged: RootState.mark("mascot_watching")
}
