pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The main window's size limits, and that nothing animates while it lives only in the tray.
TestCase {
    id: test

    name: "AppWindow"

    Component {
        id: window_component

        AppWindow {}
    }

    function test_window_feeds_the_shell_and_stops_its_timers_when_hidden() {
        AppState.window_shown = true
        AppState.show_mascot_mirror = true
        const window = createTemporaryObject(window_component, null)
        verify(window !== null)
        compare(window.title, "VornPdf")
        compare(window.minimumWidth, 860)
        compare(window.minimumHeight, 600)
        compare(window.width, 1240)
        compare(window.height, 800)
        tryCompare(RootState, "window_visible", true)
        compare(RootState.window_width, 1240)
        compare(RootState.window_height, 800)
        compare(MascotState.mascot_timer_running, true)
        window.width = 1000
        tryCompare(RootState, "window_width", 1000)
        AppState.window_shown = false
        tryCompare(RootState, "window_visible", false)
        compare(MascotState.mascot_timer_running, false)
        compare(Tips.tip_rotation_running, false)
        AppState.window_shown = true
        tryCompare(MascotState, "mascot_timer_running", true)
    }
}
