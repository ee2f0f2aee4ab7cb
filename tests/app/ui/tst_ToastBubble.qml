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

    function scene_rect(item) {
        const at = item.mapToItem(view, 0, 0)
        return Qt.rect(at.x, at.y, item.width, item.height)
    }

    function overlaps(a, b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
    }

    // The child of `parent` drawn last over its point (x, y): siblings paint by z, then in their
    // order (childAt looks at the order alone).
    function drawn_on_top(parent, x, y) {
        let top = null
        let top_z = -Infinity
        const kids = parent.children
        for (let i = 0; i < kids.length; ++i) {
            const kid = kids[i]
            if (!kid.visible)
                continue
            const p = kid.mapFromItem(parent, x, y)
            if (!kid.contains(p))
                continue
            if (kid.z >= top_z) {
                top = kid
                top_z = kid.z
            }
        }
        return top
    }

    // A settled bubble: shown, and at rest where it was placed.
    function settled_bubble() {
        tryVerify(() => bubble() !== null && bubble().opacity === 1)
        let last = -1
        tryVerify(() => {
            const y = bubble().y
            const still = y === last
            last = y
            return still
        }, 2000)
        return scene_rect(bubble())
    }

    function cleanup() {
        AppState.settings_open = false
        AppState.skipped_dialog_visible = false
        AppState.delete_index_dialog_visible = false
        AppState.semantic_enabled_mirror = false
        AppState.model_download_failed = false
        AppState.preview_visible_mirror = true
        DockStatus.progress_details_open = false
        AppState.toast_text = ""
    }

    // A toast raised while the settings or a dialog is open is drawn over them, off their card:
    // below or above it where the window has room, beside it where it fits whole, else at the
    // top edge, clear of the card's title-row button and everything under it.
    function test_toast_stands_over_an_open_card_data() {
        return [
            { tag: "settings, tall window", width: 1240, height: 860, open: () => AppState.settings_open = true,
              slot: "settings_slot", keep: ["card"] },
            { tag: "settings, smallest window", width: 860, height: 600, open: () => AppState.settings_open = true,
              slot: "settings_slot", keep: ["close_settings", "sections", "body"] },
            { tag: "skipped PDFs", width: 860, height: 600, open: () => AppState.skipped_dialog_visible = true,
              slot: "skipped_dialog_slot", keep: ["close_icon", "list_panel", "diagnostics_button", "close_button"] },
            { tag: "skipped PDFs, tall window", width: 1240, height: 900,
              open: () => AppState.skipped_dialog_visible = true, slot: "skipped_dialog_slot", keep: ["card"] },
            { tag: "delete index", width: 860, height: 600, open: () => AppState.delete_index_dialog_visible = true,
              slot: "delete_index_dialog_slot", keep: ["card"] },
        ]
    }

    function test_toast_stands_over_an_open_card(data) {
        view.width = data.width
        view.height = data.height
        data.open()
        const overlay = findChild(view, data.slot).item
        verify(overlay !== null)
        tryCompare(overlay.card, "opacity", 1)
        show_toast("Could not open the file manager: no program is set up to open it")
        const toast = settled_bubble()
        compare(drawn_on_top(view, toast.x + toast.width / 2, toast.y + toast.height / 2),
                findChild(view, "toast_slot"), "the toast is drawn on top")
        for (const name of data.keep) {
            const kept = name === "card" ? overlay.card : findChild(overlay, name)
            verify(kept !== null, name)
            verify(!overlaps(toast, scene_rect(kept)), "the toast lies over " + name)
        }
        verify(toast.x >= 8 && toast.x + toast.width <= data.width - 8 && toast.y >= 8
               && toast.y + toast.height <= data.height, "the toast lies inside the window")
    }

    // The meaning model is missing: the open details offer "Retry download" on their last row,
    // right above the dock. A toast wide enough to reach the dock's ring keeps off the whole card.
    function test_toast_keeps_off_the_open_details() {
        AppState.preview_visible_mirror = false
        AppState.semantic_enabled_mirror = true
        AppState.model_download_failed = true
        DockStatus.progress_details_open = true
        const panel = findChild(view, "index_progress_panel_slot").item
        verify(panel !== null)
        const card = findChild(panel, "index_panel_card")
        tryCompare(card, "opacity", 1)
        const retry = findChild(panel, "stage_action")
        verify(retry !== null && retry.visible)
        show_toast("Indexing 2,345 PDFs in Documents, Downloads, Desktop and Papers \u2014 text is searchable as soon as each file is read")
        const toast = settled_bubble()
        verify(!overlaps(toast, scene_rect(retry)), "the toast lies over Retry download")
        verify(!overlaps(toast, scene_rect(card)), "the toast lies over the details")
        verify(toast.y >= 8)
    }
}
