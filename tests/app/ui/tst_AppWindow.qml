pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The main window's size limits, that nothing animates while it lives only in the tray, and that
// its first frame is whole.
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

    // A grab before any event is handled is what the window's first frame shows: every icon in it
    // (the product mark, the top bar's buttons, the search row's, the dock's) is drawn already.
    function test_first_frame_carries_every_icon_it_shows() {
        AppState.window_shown = true
        const window = createTemporaryObject(window_component, null)
        const frame = grabImage(window.contentItem)
        const icons = []
        const collect = item => {
            if (!item.visible || item.opacity === 0)
                return
            // IconGlyph and AppMark, known by their own properties.
            if (item.drawnKind !== undefined || item.packed_size !== undefined) {
                const at = item.mapToItem(window.contentItem, 0, 0)
                if (at.x >= 0 && at.y >= 0 && at.x + item.width <= frame.width && at.y + item.height <= frame.height)
                    icons.push({ x: Math.round(at.x), y: Math.round(at.y), size: Math.round(item.width) })
                return
            }
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(window.contentItem)
        verify(icons.length >= 6, icons.length + " icons shown")
        for (const icon of icons) {
            // The corner is the background the icon stands on.
            const ground = frame.pixel(icon.x, icon.y)
            let drawn = 0
            for (let y = icon.y; y < icon.y + icon.size; ++y)
                for (let x = icon.x; x < icon.x + icon.size; ++x)
                    if (!Qt.colorEqual(frame.pixel(x, y), ground))
                        ++drawn
            verify(drawn > 10, "the icon at " + icon.x + ", " + icon.y + " draws " + drawn + " pixels")
        }
    }
}
