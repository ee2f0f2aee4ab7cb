pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The mascot's frames, stepped by hand: the frame timer is held still (window not visible) and
// each `mascot_step()` is one 110 ms tick.
TestCase {
    id: test

    name: "Mascot"
    width: 200
    height: 100
    when: windowShown
    visible: true

    Component {
        id: mascot_component

        Mascot {}
    }

    function steps(n) {
        for (let i = 0; i < n; ++i)
            MascotState.mascot_step()
    }

    function init() {
        RootState.window_visible = false
        AppState.window_shown = true
        AppState.show_mascot_mirror = true
        AppState.folder_scan_running = false
        AppState.has_results = false
        wait(0)
        MascotState.mascot_shown = true
        MascotState.mascot_event_active = false
        MascotState.mascot_typing_frames = 0
        MascotState.mascot_idle_frames = 0
        MascotState.mascot_clock = 0
        RootState.pointer_over_page = false
        Bridge.reset()
    }

    function test_timer_runs_only_while_shown_on_a_visible_window_data() {
        return [
            { tag: "shown", visible: true, window_shown: true, mascot: true, running: true },
            { tag: "window not visible", visible: false, window_shown: true, mascot: true, running: false },
            { tag: "window in the tray", visible: true, window_shown: false, mascot: true, running: false },
            { tag: "mascot hidden", visible: true, window_shown: true, mascot: false, running: false },
        ]
    }

    function test_timer_runs_only_while_shown_on_a_visible_window(data) {
        RootState.window_visible = data.visible
        AppState.window_shown = data.window_shown
        MascotState.mascot_shown = data.mascot
        compare(MascotState.mascot_timer_running, data.running)
        RootState.window_visible = false
    }

    function test_idle_loop_then_sleep() {
        compare(MascotState.mascot_pose, 0)
        steps(47)
        compare(MascotState.mascot_frame, 47)
        steps(1)
        compare(MascotState.mascot_frame, 0, "row 0 loops over 48 frames")
        steps(230 - 48)
        compare(MascotState.mascot_pose, 0)
        steps(1)
        compare(MascotState.mascot_pose, 8, "asleep after 231 idle frames")
        compare(MascotState.mascot_sprite_row, 9)
        SearchRequests.invoke_clear_query("a")
        compare(MascotState.mascot_pose, 1)
        steps(10)
        compare(MascotState.mascot_pose, 0)
        SearchRequests.search_debounce_running = false
    }

    function test_click_plays_once_and_holds_its_last_frame() {
        MascotState.mascot_clicked()
        compare(MascotState.mascot_sprite_row, 12)
        const frames = []
        for (let i = 0; i < 14; ++i) {
            frames.push(MascotState.mascot_frame)
            MascotState.mascot_step()
        }
        compare(frames, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13])
        compare(MascotState.mascot_event_active, false, "ends on the 14th frame")
        // A play-once row asked for beyond its length stays on its last frame.
        MascotState.play_mascot_event(10, 9)
        steps(7)
        compare(MascotState.mascot_frame, 4)
    }

    function test_search_event_loops_then_reports() {
        MascotState.mascot_clock = 5
        AppState.has_results = true
        SearchRequests.invoke_trigger_search()
        compare(MascotState.mascot_pose, 2)
        compare(MascotState.mascot_frame, 5, "the searching row follows the clock")
        steps(3)
        compare(MascotState.mascot_frame, 0)
        steps(4)
        compare(MascotState.mascot_event, 3, "found pages")
        compare(MascotState.mascot_frame, 0)
        steps(20)
        compare(MascotState.mascot_event_active, false)
    }

    function test_digging_sways_and_alternates_rows() {
        AppState.folder_scan_running = true
        const expected = [[0, 5, 0], [24, 5, 4.8], [48, 6, 9.6], [72, 6, 4.8], [96, 5, 0]]
        for (const [clock, row, sway] of expected) {
            MascotState.mascot_clock = clock
            compare(MascotState.mascot_sprite_row, row, "row at " + clock)
            fuzzyCompare(MascotState.mascot_sway, sway, 1e-9)
        }
        AppState.folder_scan_running = false
        compare(MascotState.mascot_sway, 0)
    }

    function test_leaving_and_arriving() {
        AppState.show_mascot_mirror = false
        tryCompare(MascotState, "mascot_event", 12)
        verify(!MascotState.mascot_clickable)
        MascotState.mascot_clicked()
        compare(MascotState.mascot_event, 12, "a click during the leaving event starts nothing")
        steps(15)
        compare(MascotState.mascot_shown, true)
        steps(1)
        compare(MascotState.mascot_shown, false)
        AppState.show_mascot_mirror = true
        tryCompare(MascotState, "mascot_shown", true)
        compare(MascotState.mascot_event, 13)
        // Switching off and on again within the leaving event keeps the mascot.
        steps(20)
        AppState.show_mascot_mirror = false
        wait(0)
        steps(3)
        AppState.show_mascot_mirror = true
        tryCompare(MascotState, "mascot_event", 13)
        steps(16)
        compare(MascotState.mascot_shown, true)
    }

    function test_greeting_waits_for_a_running_event() {
        MascotState.mascot_clicked()
        MascotState.mascot_hovered()
        compare(MascotState.mascot_event, 11)
        steps(14)
        MascotState.mascot_hovered()
        compare(MascotState.mascot_event, 9)
    }

    function test_theme_swaps_the_sheet_not_the_frame() {
        const mascot = createTemporaryObject(mascot_component, test)
        const cell = findChild(mascot, "mascot_cell")
        const sheet = findChild(mascot, "mascot_sheet")
        MascotState.mascot_clicked()
        steps(6)
        // Column 6 of row 12, each 34 × 25 cell drawn at 68 × 50 without smoothing.
        compare(cell.width, 68)
        compare(cell.height, 50)
        verify(cell.clip)
        compare(sheet.x, -6 * 68)
        compare(sheet.y, -12 * 50)
        compare(sheet.width, 2 * 2448)
        compare(sheet.smooth, false)
        const dark_source = sheet.source
        Theme.dark = !Theme.dark
        verify(sheet.source !== dark_source)
        compare(sheet.x, -6 * 68)
        compare(sheet.y, -12 * 50)
        compare(MascotState.mascot_event_frame, 6)
        Theme.dark = !Theme.dark
        MascotState.mascot_event_active = false
    }
}
