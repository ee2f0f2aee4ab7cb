pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// A toast shows for 4.5 s from its arrival; a new one, also with the same text, starts again.
TestCase {
    id: test

    name: "ToastBubble"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Component {
        id: view_component

        MainView {
            width: test.width
            height: test.height
        }
    }

    property MainView view: null

    SignalSpy { id: timer_spy; signalName: "runningChanged" }

    function init() {
        AppState.toast_text = ""
        wait(0)
        RootState.toast_visible = false
        view = createTemporaryObject(view_component, test)
    }

    function show_toast(text) {
        AppState.toast_text = text
        AppState.toast_serial = AppState.toast_serial + 1
    }

    function bubble() {
        const slot = findChild(view, "toast_slot")
        return slot.item ? findChild(slot.item, "toast_bubble") : null
    }

    // The hide timer is driven by the test: its run is the toast's time on screen.
    function hide_timer() {
        return findChild(findChild(view, "toast_slot").item, "toast_timer")
    }

    function test_shows_then_hides() {
        show_toast("History cleared")
        tryCompare(RootState, "toast_visible", true)
        verify(bubble() !== null)
        tryCompare(bubble(), "opacity", 1)
        tryCompare(bubble(), "y", test.height - 40 - 24)
        verify(hide_timer().running)
        compare(hide_timer().interval, 4500)
        hide_timer().triggered()
        compare(RootState.toast_visible, false)
        tryCompare(bubble(), "visible", false)
        tryCompare(bubble(), "y", test.height - 40 - 4)
    }

    function test_a_new_toast_restarts_the_time() {
        show_toast("Command copied")
        tryCompare(RootState, "toast_visible", true)
        timer_spy.target = hide_timer()
        timer_spy.clear()
        show_toast("Command copied")
        tryCompare(timer_spy, "count", 2)
        verify(hide_timer().running)
        compare(RootState.toast_visible, true)
        hide_timer().triggered()
        compare(RootState.toast_visible, false)
    }

    function test_the_same_text_shows_again_after_hiding() {
        show_toast("Saved")
        tryCompare(RootState, "toast_visible", true)
        RootState.toast_visible = false
        show_toast("Saved")
        tryCompare(RootState, "toast_visible", true)
    }

    function test_empty_text_removes_the_bubble() {
        show_toast("Saved")
        tryVerify(() => bubble() !== null)
        show_toast("")
        compare(findChild(view, "toast_slot").item, null)
        wait(0)
        compare(RootState.toast_visible, false)
    }

    // A toast as wide as the window would lie over the dock's ring: it rises above the dock
    // instead. A short one in the middle keeps its place over the dock.
    function test_wide_toast_clears_the_dock_ring() {
        const ring = findChild(view, "index_activity_ring")
        verify(ring !== null)
        show_toast("Indexing 2,345 PDFs in Documents, Downloads, Desktop and Papers \u2014 text is searchable as soon as each file is read")
        tryVerify(() => bubble() !== null && bubble().opacity === 1)
        const clear = () => {
            const b = bubble().mapToItem(view, 0, 0)
            const r = ring.mapToItem(view, 0, 0)
            return b.x + bubble().width <= r.x || b.x >= r.x + ring.width
                || b.y + bubble().height <= r.y || b.y >= r.y + ring.height
        }
        tryVerify(clear, 2000, "the toast lies over the ring")
        tryCompare(bubble(), "y", test.height - 70 - 12 - 40)
    }

    function test_long_text_keeps_24_px_margins() {
        show_toast("x".repeat(400))
        tryVerify(() => bubble() !== null)
        compare(bubble().width, test.width - 48)
        compare(bubble().x, 24)
        const text = findChild(bubble(), "toast_text")
        verify(text.truncated)
    }
}
